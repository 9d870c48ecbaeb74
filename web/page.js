// The page: takes the input, hands its bytes to the worker (worker.js, which
// runs the library), and shows what comes back. Every name and line from the
// input reaches the document as text (textContent, SVG text nodes), never as
// markup.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';

// Up to these sizes the picture draws every name and every dependency; past
// them a matrix of dependencies against components stands for it, which
// stays readable, with at most so many rows and columns.
const PICTURE_NAMES = 40;
const PICTURE_DEPENDENCIES = 60;
const MATRIX_ROWS = 200;
const MATRIX_COLUMNS = 30;
// The chase's tableau is shown up to this many names and components.
const TABLEAU_NAMES = 12;
const TABLEAU_ROWS = 10;
// A name longer than this is cut in the picture and the trace choice; the
// whole name shows on hover and focus.
const NAME_SHOWN = 24;
const OPTION_SHOWN = 80;
const TEXT_SHOWN = 300;

let request = 0;
let started = 0;
let inputName = '';
let inputText = null; // () => a promise of the input as text, for the lines warned about
let explained = null; // fdexplain's object for the current input
let selectedLine = 0;
const proposals = {}; // per kind: the bytes of the proposal, to check it again
const links = []; // object URLs of the current downloads, released on the next input

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function svg(tag, attributes, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

const shownSet = (names) => '{' + names.join(', ') + '}';
const verdictWord = (preserved) => (preserved ? 'preserved' : 'not preserved');
const plural = (n, one, many) => n.toLocaleString('en') + ' ' + (n === 1 ? one : many);
const cut = (text, most) => (text.length > most ? text.slice(0, most - 1) + '…' : text);
const isLost = (d) => d.staged === 'not preserved' || d.textbook === 'not preserved';
// A normal form as fddesign says it: "1NF, not 2NF" where a violation shows why.
const NEXT_FORM = { '3NF': 'BCNF', '2NF': '3NF', '1NF': '2NF' };
function formText(component) {
  if (component.normalForm === 'undecided') {
    return 'undecided' + (component.undecidedReason ? ': ' + component.undecidedReason : '');
  }
  return component.violation ? component.normalForm + ', not ' + NEXT_FORM[component.normalForm] : component.normalForm;
}
const dependencyText = (d) => d.left.join(',') + '->' + d.right.join(',');

// The names the downloads take: the input's, or "input" for pasted text.
function baseName() {
  const stem = inputName.replace(/\.[^.]*$/, '');
  return stem === '' ? 'input' : stem;
}

function status(text) {
  $('status').textContent = text;
}

function setVerdict(id, preserved) {
  const node = $(id);
  node.textContent = verdictWord(preserved);
  node.className = preserved ? 'preserved' : 'not-preserved';
}

// `parts`: the file's bytes, in one or more pieces (ArrayBuffers); `kept`:
// the list whose release drops it.
function setDownload(id, parts, fileName, kept = links) {
  const link = $(id);
  const url = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
  kept.push(url);
  link.href = url;
  link.download = fileName;
  link.setAttribute('aria-disabled', 'false');
  link.title = fileName;
}

function clearDownload(id) {
  const link = $(id);
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.setAttribute('aria-disabled', 'true');
}

function reset() {
  const result = $('result');
  for (const key of ['staged', 'textbook', 'error', 'elapsedStaged', 'elapsedTextbook', 'done', 'warnings']) {
    delete result.dataset[key];
  }
  result.setAttribute('aria-busy', 'true');
  explained = null;
  selectedLine = 0;
  $('message').hidden = true;
  $('message').textContent = '';
  for (const id of ['staged-verdict', 'textbook-verdict']) {
    $(id).textContent = '–';
    $(id).className = '';
  }
  for (const note of document.querySelectorAll('.verdict-warned')) note.hidden = true;
  for (const id of ['warnings', 'marked', 'differ']) $(id).hidden = true;
  for (const id of ['report', 'proposal-3nf', 'proposal-bcnf']) clearDownload(id);
  for (const kind of ['3nf', 'bcnf']) {
    $('proposal-' + kind + '-body').replaceChildren();
    $('proposal-' + kind + '-try').disabled = true;
    delete proposals[kind];
  }
  for (const id of ['warning-list', 'marked-lines', 'trace-line', 'trace', 'picture', 'matrix', 'tableau',
    'design', 'closure', 'differ']) {
    $(id).replaceChildren();
  }
  $('dependencies').tBodies[0].replaceChildren();
  $('dependencies-note').textContent = '';
  $('picture-note').textContent = '';
  while (links.length > 0) URL.revokeObjectURL(links.pop());
}

function busy(on) {
  $('busy').hidden = !on;
  $('result').setAttribute('aria-busy', on ? 'true' : 'false');
}

// Two workers, each with the library: the checker gives the verdict, the
// explanation, traces and closures; the designer fddesign's analysis and
// proposals, which can take long on a large input (traces need not wait
// behind it, and a second core works on it). The checker is started with the
// page, so that its module is compiled before the first input comes; the
// designer when the first verdict is in, so that it does not compete with
// the checker for the processor before that. Each serves input after input
// while it is idle; one still busy with an earlier input when a new one
// comes is dropped and started again, and so is one whose library broke down.
const checker = { worker: null, busy: false };
const designer = { worker: null, busy: false };
let waitingFor = 0; // the workers yet to finish with the current input

function startWorker(helper) {
  if (helper.worker) helper.worker.terminate();
  helper.worker = null;
  helper.busy = false;
  let fresh;
  try {
    fresh = new Worker('worker.js');
  } catch (error) {
    // A page opened from the disk: the browser starts no worker for it.
    servedNote();
    return;
  }
  fresh.onmessage = (event) => receive(helper, event.data);
  fresh.onerror = (event) => {
    event.preventDefault();
    fresh.terminate();
    if (helper.worker !== fresh) return;
    helper.worker = null;
    helper.busy = false;
    if (location.protocol === 'file:') {
      servedNote();
      fail('not checked: the page must be served, not opened from the disk (see above).');
      return;
    }
    fail('the page could not run the check: ' + (event.message || 'worker error'));
  };
  helper.worker = fresh;
}

function servedNote() {
  $('served-note').hidden = false;
}

function give(helper, message, transfer) {
  if (!helper.worker || helper.busy) startWorker(helper);
  if (!helper.worker) {
    fail('not checked: the page must be served, not opened from the disk (see above).');
    return false;
  }
  helper.busy = true;
  helper.worker.postMessage(message, transfer);
  return true;
}

function analyse(bytes, name) {
  // The designer may still be at the previous input: its core goes to this one.
  if (designer.busy) startWorker(designer);
  inputName = name;
  reset();
  busy(true);
  status('Reading ' + (name || 'the pasted text') + ' (' + plural(bytes.byteLength, 'byte', 'bytes') + ')…');
  request += 1;
  waitingFor = 2;
  give(checker, { kind: 'check', id: request, bytes: bytes, name: name || 'input' }, [bytes]);
}

// The designer gets the input once the checker has given it back with the
// verdict (it is handed over, never copied).
function design(bytes) {
  give(designer, {
    kind: 'design',
    id: request,
    bytes: bytes,
    name: inputName || 'input',
    proposalNames: { '3nf': baseName() + '-3nf.txt', bcnf: baseName() + '-bcnf.txt' },
  }, [bytes]);
}

function finished(helper) {
  helper.busy = false;
  waitingFor -= 1;
  if (waitingFor > 0) return;
  busy(false);
  $('result').dataset.done = 'true';
  status('Done in ' + (performance.now() - started).toFixed(0) + ' ms.');
}

function fail(text) {
  const message = $('message');
  message.textContent = text;
  message.hidden = false;
  $('result').dataset.error = text;
  busy(false);
  status('Not checked.');
}

function progress(message) {
  const bar = $('progress');
  if (message.total > 0) {
    bar.max = message.total;
    bar.value = message.done;
    status(message.progress + ' (' + message.done.toLocaleString('en') + ' of ' +
      message.total.toLocaleString('en') + ')…');
  } else {
    bar.removeAttribute('value');
    // A count without an end (rows compared, candidates checked) is said as it is.
    status(message.progress + (message.done > 0 ? ' (' + message.done.toLocaleString('en') + ')' : '') + '…');
  }
}

function failed(helper, message) {
  // The worker is done with this input; one whose library broke down is
  // not given another.
  helper.busy = false;
  if (message.broken) {
    helper.worker.terminate();
    helper.worker = null;
  }
  if (helper === designer) {
    // The verdict and the explanation stand; only the design is missing.
    $('design').replaceChildren(element('p', 'No design analysis: ' + message.failed));
    finished(designer);
  } else {
    if (designer.busy) startWorker(designer);
    fail(message.failed);
  }
}

function receive(helper, message) {
  if (message.id !== undefined && message.id !== request) return;
  const result = $('result');
  if (message.progress !== undefined) {
    progress(message);
  } else if (message.question === 'table') {
    tableFailed(helper, message);
  } else if (message.discovered !== undefined) {
    showDiscovered(helper, message);
  } else if (message.table !== undefined) {
    $('table').dataset.readElapsed = String(Math.round(performance.now() - started));
    showTable(helper, message.table);
  } else if (message.failed !== undefined && message.proposal === undefined && message.question === undefined) {
    failed(helper, message);
  } else if (message.staged !== undefined) {
    result.dataset.elapsedStaged = String(Math.round(performance.now() - started));
    setVerdict('staged-verdict', message.staged);
    // The blob holds its own copy, so the input can go on to the designer.
    setDownload('report', message.report, baseName() + '.report');
    result.dataset.staged = verdictWord(message.staged);
    design(message.report[0]);
  } else if (message.explanation !== undefined) {
    showExplanation(message.explanation, message.count);
  } else if (message.trace !== undefined) {
    showTrace(message.trace, message.line);
  } else if (message.question === 'textbook') {
    $('trace').replaceChildren(element('p', 'No textbook trace: ' + message.failed));
  } else if (message.textbookTrace !== undefined) {
    showTextbookTrace(message.textbookTrace, message.line);
  } else if (message.closure !== undefined) {
    showClosure(message);
  } else if (message.proposal !== undefined) {
    showProposal(message);
  } else if (message.design !== undefined) {
    showDesign(message.design.files[0]);
  } else if (message.done) {
    finished(helper);
  }
}

// --- Warnings: where the input is probably not what its author meant ---

function showWarnings(warnings) {
  if (!warnings || warnings.length === 0) return;
  const list = $('warning-list');
  for (const w of warnings) {
    const item = element('li');
    item.append(element('strong', 'Line ' + w.line + ': '), element('span', w.message, 'names'));
    item.dataset.line = String(w.line);
    item.dataset.kind = w.kind;
    list.append(item);
  }
  $('warnings').hidden = false;
  $('result').dataset.warnings = String(warnings.length);
  const said = 'reached on an input with ' + plural(warnings.length, 'warning', 'warnings') + ' (see above)';
  for (const note of document.querySelectorAll('.verdict-warned')) {
    note.textContent = '— ' + said;
    note.hidden = false;
  }
  markLines(warnings);
}

// The lines warned about, each with its number and its text, under the
// input; one in the text area is selected there on request.
async function markLines(warnings) {
  const asked = request;
  const text = inputText ? await inputText() : '';
  if (asked !== request) return;
  const lines = text.split('\n');
  const list = $('marked-lines');
  const seen = new Set();
  for (const w of warnings) {
    if (seen.has(w.line) || w.line < 1) continue;
    seen.add(w.line);
    const item = element('li');
    item.dataset.line = String(w.line);
    const shown = (lines[w.line - 1] || '').replace(/\r$/, '');
    item.append(element('span', 'line ' + w.line + ': '), element('code', shown === '' ? '(an empty line)' : shown, 'names'));
    if (inputName === '') {
      const go = element('button', 'Select it in the text');
      go.type = 'button';
      go.addEventListener('click', () => selectInputLine(w.line));
      item.append(' ', go);
    }
    list.append(item);
  }
  $('marked').hidden = list.childElementCount === 0;
}

function selectInputLine(line) {
  const area = $('input');
  const lines = area.value.split('\n');
  let from = 0;
  for (let i = 0; i < line - 1 && i < lines.length; ++i) from += lines[i].length + 1;
  const to = from + (lines[line - 1] || '').length;
  area.focus();
  area.setSelectionRange(from, to);
}

// --- The explanation: the table, the sentence on a difference, the picture ---

// fdexplain's document for one input of `count` dependencies: with every
// one, or for a long input with the first lost ones only.
function showExplanation(document_, count) {
  const file = document_.files[0];
  explained = file;
  const dependencies = file.dependencies;
  const whole = dependencies.length === count;
  const lost = dependencies.filter(isLost);
  const ordered = lost.concat(dependencies.filter((d) => !isLost(d)));
  showWarnings(file.warnings);

  const body = $('dependencies').tBodies[0];
  const rows = document.createDocumentFragment();
  const labels = ['Line', 'Dependency', 'Staged (fdpreserve)', 'Textbook', 'Missing names'];
  for (const d of ordered) {
    const row = element('tr');
    if (isLost(d)) row.className = 'lost';
    row.dataset.line = String(d.line);
    row.tabIndex = 0;
    row.setAttribute('aria-selected', 'false');
    const missing = [];
    if (d.stagedMissing.length > 0) missing.push('staged: ' + shownSet(d.stagedMissing));
    if (d.textbookMissing.length > 0) missing.push('textbook: ' + shownSet(d.textbookMissing));
    const cells = [String(d.line), cut(d.text, TEXT_SHOWN), d.staged, d.textbook + (d.differs ? ' (differs)' : ''),
      cut(missing.join('; '), TEXT_SHOWN)];
    cells.forEach((text, i) => {
      const cell = element('td', text, i === 1 ? 'text' : i === 4 ? 'names' : undefined);
      cell.dataset.label = labels[i];
      row.append(cell);
    });
    // A line cut short shows whole on hover, and to a screen reader on focus.
    if (d.text.length > TEXT_SHOWN) {
      row.title = d.text;
      row.setAttribute('aria-label', 'line ' + d.line + ': ' + d.text + ', ' + d.staged + ', textbook ' + d.textbook);
    }
    rows.append(row);
  }
  body.replaceChildren(rows);
  $('dependencies-note').textContent = whole
    ? plural(count, 'dependency', 'dependencies') + ', ' + lost.length.toLocaleString('en') +
      ' lost in one sense or both' + (lost.length > 0 ? ', listed first.' : '.')
    : plural(count, 'dependency', 'dependencies') + ': the ' + lost.length.toLocaleString('en') +
      ' first lost in one sense or both are listed; the others are preserved in both senses.';

  const choice = $('trace-line');
  for (const d of ordered.slice(0, 5000)) {
    const option = new Option(cut('line ' + d.line + ': ' + d.text, OPTION_SHOWN), String(d.line));
    option.title = d.text;
    choice.append(option);
  }

  setVerdict('textbook-verdict', file.textbook === 'preserved');
  const result = $('result');
  result.dataset.elapsedTextbook = String(Math.round(performance.now() - started));
  result.dataset.textbook = file.textbook;
  sayDifference(file);
  drawPicture(file.components, whole ? dependencies : lost, count, whole);
  drawTableau(file.components, dependencies, whole);
}

// Where the two verdicts differ: which dependency, what the staged procedure
// reached, and what the textbook test needs.
function sayDifference(file) {
  const box = $('differ');
  if (!file.difference) return;
  const d = file.dependencies.find((x) => x.line === file.difference.line);
  let text = 'The verdicts differ because of line ' + file.difference.line + ' (' + file.difference.text + '): ';
  if (!d) {
    text += 'the staged check and the textbook test disagree on it.';
  } else if (d.textbook === 'not preserved') {
    text += 'the staged check counts it as ' +
      (d.staged === 'preserved' ? 'preserved, having reached ' + shownSet(d.right)
        : 'preserved because nothing was reached') +
      '; the textbook test does not: its set Z, grown from ' + shownSet(d.left) +
      ' through the projections onto the components, never holds ' + shownSet(d.textbookMissing) + '.';
  } else {
    text += 'the staged check counts it as not preserved, never reaching ' + shownSet(d.stagedMissing) +
      '; the textbook test does: its set Z, grown from ' + shownSet(d.left) +
      ' through the projections onto the components, holds ' + shownSet(d.right) + '.';
  }
  text += ' The traces below show both.';
  box.textContent = text;
  box.hidden = false;
  $('trace-line').value = String(file.difference.line);
}

// Selecting a dependency in the table or the picture marks it in both.
function select(line) {
  selectedLine = selectedLine === line ? 0 : line;
  for (const node of document.querySelectorAll('#dependencies tbody tr, #picture .dep, #matrix tbody tr')) {
    const on = Number(node.dataset.line) === selectedLine;
    node.classList.toggle('selected', on);
    if (node.tagName === 'TR' && node.closest('#dependencies')) node.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  $('picture').classList.toggle('has-selection', selectedLine !== 0);
  if (selectedLine !== 0 && $('trace-line').querySelector('option[value="' + selectedLine + '"]')) {
    $('trace-line').value = String(selectedLine);
  }
}

function selectable(node, line) {
  node.addEventListener('click', () => select(line));
  node.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      select(line);
    }
  });
}

// --- Traces ---

// The terms of the staged trace, each said once, where it first appears.
const STAGED_TERMS = [
  ['stage', 'A stage belongs to one component, in file order; it lets the dependency\'s left names that component holds join the reached set.'],
  ['slice', 'The slice: the names of the left side X that the stage\'s component holds.'],
  ['image', 'The image: the right-hand names of the dependencies whose whole left side the slice holds (one pass, no closure).'],
  ['step', 'A step: one component in file order keeps what it can derive, with the whole dependency list, from the reached set, and adds its own names of it.'],
  ['reached', 'The reached set: the names the procedure has derived so far; the dependency counts as preserved once it holds the right-hand side, or when nothing at all was reached.'],
];

function showTrace(document_, line) {
  const box = $('trace');
  box.replaceChildren();
  if (!document_) {
    box.append(element('p', 'Line ' + line + ' holds no dependency.'));
    return;
  }
  const file = document_.files[0];
  const dependency = file.dependencies.find((d) => d.line === file.trace.line);
  box.append(element('h4', 'The staged check (fdpreserve) on line ' + line + ': ' + dependency.text, 'names'));
  const terms = element('dl', undefined, 'terms');
  for (const [term, meaning] of STAGED_TERMS) terms.append(element('dt', term), element('dd', meaning));
  box.append(terms);
  const stages = element('ol', undefined, 'trace-list');
  for (const stage of file.trace.stages) {
    const item = element('li');
    item.append(element('span', 'Stage ' + stage.component + ' (component on line ' + stage.component +
      '): the slice ' + shownSet(stage.slice) + ' joins; reached ' + shownSet(stage.start), 'names'));
    const steps = element('ol', undefined, 'trace-list');
    stage.steps.forEach((reached, i) => {
      const image = i === 0 ? ', starting from the image ' + shownSet(stage.image) : '';
      steps.append(element('li', 'Step ' + (i + 1) + ' (component on line ' + (i + 1) + ')' + image +
        ': reached ' + shownSet(reached), 'names'));
    });
    item.append(steps);
    // A stage that the trace's limit cut short has no reached set to show.
    if (stage.reached !== null) {
      item.append(element('span', 'After stage ' + stage.component + ': reached ' + shownSet(stage.reached), 'names'));
    }
    stages.append(item);
  }
  if (file.trace.leftOut !== undefined) {
    box.append(stages, element('p', 'The trace is cut short here: ' + file.trace.leftOut +
      ' more entries left out (fdexplain --trace-all writes them all).'));
    return;
  }
  box.append(stages, element('p', 'Right-hand side ' + shownSet(dependency.right) + ': ' + dependency.staged, 'names'));
}

function showTextbookTrace(trace, line) {
  const box = $('trace');
  box.replaceChildren();
  if (!trace) {
    box.append(element('p', 'Line ' + line + ' holds no dependency.'));
    return;
  }
  const d = explained && explained.dependencies.find((x) => x.line === line);
  const text = d ? d.text : '';
  box.append(element('h4', 'The textbook test on line ' + line + ': ' + text, 'names'),
    element('p', 'The set Z starts as the left side, ' + shownSet(trace.start) + '. Each component R in turn adds ' +
      'closure(Z ∩ R) ∩ R, the projection of the dependencies onto R applied to Z; rounds go on until Z holds ' +
      'the right-hand side or a round adds nothing.'));
  const steps = element('ol', undefined, 'trace-list textbook');
  for (const step of trace.steps) {
    steps.append(element('li', 'Round ' + step.round + ', component on line ' + step.component + ': Z ∩ R = ' +
      shownSet(step.slice) + (step.added.length > 0 ? ', adds ' + shownSet(step.added) : ', adds nothing'), 'names'));
  }
  box.append(steps);
  if (trace.leftOut > 0) box.append(element('p', plural(trace.leftOut, 'more step', 'more steps') + ' left out.'));
  box.append(element('p', 'Z = ' + shownSet(trace.reached) + ': ' + (trace.missing.length === 0
    ? 'it holds the right-hand side, so the dependency is preserved.'
    : 'it stops without ' + shownSet(trace.missing) + ', so the dependency is not preserved.'), 'names'));
}

function askTrace(kind) {
  const line = Number($('trace-line').value);
  if (checker.worker && line > 0) {
    $('trace').replaceChildren(element('p', 'Tracing line ' + line + '…'));
    checker.worker.postMessage({ kind: kind, id: request, line: line });
  }
}

// --- The closure calculator ---

function askClosure() {
  const names = $('closure-names').value;
  if (!checker.worker || !explained) {
    $('closure').replaceChildren(element('p', 'Check an input first: the closure is under its dependencies.'));
    return;
  }
  $('closure').replaceChildren(element('p', 'Computing…'));
  checker.worker.postMessage({ kind: 'closure', id: request, names: names });
}

// The closure with its steps (a left side that the closure holds fires,
// adding the names of its right side not yet held), and whether the names
// are a key of U.
function showClosure(message) {
  const box = $('closure');
  box.replaceChildren();
  if (message.failed !== undefined) {
    box.append(element('p', message.failed + ' (names are taken byte for byte: blanks and letter case count).',
      'names'));
    box.dataset.closure = 'null';
    return;
  }
  const c = message.closure.closure;
  box.append(element('p', 'Start: ' + shownSet(c.of), 'names'));
  if (c.steps.length > 0) {
    const steps = element('ol', undefined, 'trace-list');
    c.steps.forEach((step, i) => {
      steps.append(element('li', 'Step ' + (i + 1) + ': ' + step.left.join(',') + '->' + step.right.join(',') +
        ' adds ' + shownSet(step.added), 'names'));
    });
    box.append(steps);
  } else {
    box.append(element('p', 'No dependency adds a name.'));
  }
  const result = element('p', undefined, 'closure-result');
  result.append(element('strong', 'Closure: '), element('span', shownSet(c.names), 'names'));
  const all = new Set();
  if (explained) {
    for (const component of explained.components) for (const n of component.names) all.add(n);
    for (const d of explained.dependencies) for (const n of d.left.concat(d.right)) all.add(n);
  }
  const held = new Set(c.names);
  const lacking = [...all].filter((n) => !held.has(n)).sort();
  box.append(result, element('p', c.key ? 'It is a key: its closure holds every name, and no smaller part\'s does.'
    : c.superkey ? 'It is a superkey, not a key: its closure holds every name, and so does that of a smaller part.'
      : 'It is not a key: its closure lacks ' + shownSet(lacking) + '.', 'names'));
  box.dataset.closure = JSON.stringify(c.names);
  box.dataset.key = c.key ? 'key' : c.superkey ? 'superkey' : 'no';
}

// --- The picture ---

// Each component a box holding its names, one a row; each dependency a small
// node in a lane of its own right of the boxes, with a line from each of its
// left names and an arrow to each of its right names; lines leave and reach
// the boxes at their right side, so none crosses a name. Names that no
// component holds are in a dashed box of their own. A dependency whose
// names one component holds is drawn within that component.
function drawPicture(components, dependencies, count, whole) {
  const picture = $('picture');
  picture.replaceChildren();
  $('matrix').replaceChildren();
  const allNames = new Set();
  for (const c of components) for (const n of c.names) allNames.add(n);
  const outside = [];
  for (const d of dependencies) {
    for (const n of d.left.concat(d.right)) {
      if (!allNames.has(n)) {
        allNames.add(n);
        outside.push(n);
      }
    }
  }
  const full = whole && allNames.size <= PICTURE_NAMES && dependencies.length <= PICTURE_DEPENDENCIES &&
    components.length <= PICTURE_NAMES;
  if (!full) {
    picture.hidden = true;
    drawMatrix(components, dependencies, count, whole);
    return;
  }
  picture.hidden = false;
  $('picture-note').textContent = 'Each component is a box holding its names. Each dependency is a small node ' +
    'labelled with its line, with a plain line from each of its left names and an arrow to each right name. ' +
    'Lost dependencies are red, dashed and end in a square node; kept ones are grey and solid. ' +
    'Select a row of the table, or a node here, to pick one out.';

  const boxes = components.map((c) => ({ title: 'component, line ' + c.line, names: c.names, outside: false }));
  if (outside.length > 0) boxes.push({ title: 'in no component', names: outside, outside: true });
  const CHAR = 8.6;
  const ROW = 20;
  const GAP = 14;
  const widest = Math.max(16, ...boxes.map((b) => b.title.length),
    ...boxes.flatMap((b) => b.names.map((n) => Math.min(n.length, NAME_SHOWN) + 2)));
  const boxWidth = Math.ceil(widest * CHAR + 16);
  const left = 10;
  const right = left + boxWidth;
  let y = 34;
  const rows = boxes.map((box) => {
    const group = svg('g');
    const height = ROW * (box.names.length + 1) + 8;
    group.append(svg('rect', { x: left, y: y, width: boxWidth, height: height, rx: 6,
      class: box.outside ? 'box outside' : 'box' }),
    svg('text', { x: left + 8, y: y + 16, class: 'caption' }, box.title));
    const places = new Map();
    box.names.forEach((name, j) => {
      const ny = y + ROW * (j + 2) - 2;
      const label = svg('text', { x: left + 8, y: ny, tabindex: name.length > NAME_SHOWN ? 0 : -1 },
        name === '' ? '""' : cut(name, NAME_SHOWN));
      label.append(svg('title', {}, name === '' ? 'the empty name' : name));
      group.append(label);
      places.set(name, ny - 5);
    });
    picture.append(group);
    y += height + GAP;
    return { names: new Set(box.names), places: places };
  });

  const LANE = 30;
  const firstLane = right + 64;
  const top = 34;
  const bottom = y - GAP;
  dependencies.forEach((d, i) => {
    const names = d.left.concat(d.right);
    // The box of each name: one that holds them all if there is one, else
    // of those that hold the name, the one that holds most of the others.
    const holds = (row) => names.filter((n) => row.names.has(n)).length;
    const order = rows.map((row, k) => k).sort((a, b) => holds(rows[b]) - holds(rows[a]) || a - b);
    const placeOf = (name) => rows[order.find((k) => rows[k].names.has(name))].places.get(name);
    const lost = isLost(d);
    const x = firstLane + LANE * i;
    const ys = names.map(placeOf);
    const ny = Math.min(bottom - 6, Math.max(top + 6, ys.length > 0 ? ys.reduce((a, b) => a + b, 0) / ys.length : top + 6));
    const group = svg('g', { class: lost ? 'dep lost-dep' : 'dep', 'data-line': String(d.line), tabindex: 0,
      role: 'button', 'aria-label': 'line ' + d.line + ': ' + d.text + (lost ? ', lost' : ', kept') });
    group.append(svg('title', {}, 'line ' + d.line + ': ' + d.text + (lost ? ' (lost)' : '')));
    for (const name of new Set(d.left)) {
      const from = placeOf(name);
      group.append(svg('path', { class: 'from', 'data-name': name,
        d: `M${right},${from} C${right + 24},${from} ${x - 24},${ny} ${x - 5},${ny}` }));
    }
    for (const name of new Set(d.right)) {
      const to = placeOf(name);
      group.append(svg('path', { class: 'to', 'data-name': name,
        d: `M${x + 5},${ny} C${x + 30},${ny} ${right + 40},${to} ${right + 10},${to}` }),
      svg('path', { class: 'head', d: `M${right + 1},${to} L${right + 10},${to - 5} L${right + 10},${to + 5} Z` }));
    }
    group.append(lost ? svg('rect', { class: 'node', x: x - 5, y: ny - 5, width: 10, height: 10 })
      : svg('circle', { class: 'node', cx: x, cy: ny, r: 5 }),
    svg('text', { class: 'node-label', x: x - 4, y: ny - 9 }, String(d.line)));
    selectable(group, d.line);
    picture.append(group);
  });
  picture.prepend(svg('text', { x: 10, y: 18, class: 'caption' },
    plural(components.length, 'component', 'components') + ', ' + plural(allNames.size, 'name', 'names') + ', ' +
    plural(count, 'dependency', 'dependencies')));
  const width = Math.max(320, firstLane + LANE * dependencies.length + 40);
  const height = Math.max(y + 10, 60);
  picture.setAttribute('width', String(Math.ceil(width)));
  picture.setAttribute('height', String(Math.ceil(height)));
  picture.setAttribute('viewBox', `0 0 ${Math.ceil(width)} ${Math.ceil(height)}`);
}

// Past a few dozen names: per dependency (lost ones first), which components
// hold all its names, and which some of them.
function drawMatrix(components, dependencies, count, whole) {
  const lostFirst = dependencies.filter(isLost).concat(dependencies.filter((d) => !isLost(d)));
  const rows = lostFirst.slice(0, MATRIX_ROWS);
  const columns = components.slice(0, MATRIX_COLUMNS);
  $('picture-note').textContent = plural(components.length, 'component', 'components') + ' and ' +
    plural(count, 'dependency', 'dependencies') + ' are too many to draw one by one. Instead, per dependency' +
    (whole ? '' : ' (the lost ones)') + ', which components hold all its names ("all") and which some ("some")' +
    (rows.length < lostFirst.length || columns.length < components.length
      ? '; the first ' + plural(rows.length, 'dependency', 'dependencies') + ' and ' +
        plural(columns.length, 'component', 'components') + ' are shown.' : '.');
  const table = element('table', undefined, 'matrix');
  const head = element('tr');
  head.append(element('th', 'Dependency'));
  for (const c of columns) head.append(element('th', 'line ' + c.line));
  table.append(element('thead'), element('tbody'));
  table.tHead.append(head);
  for (const th of head.children) th.scope = 'col';
  const sets = columns.map((c) => new Set(c.names));
  for (const d of rows) {
    const row = element('tr', undefined, isLost(d) ? 'lost' : '');
    row.dataset.line = String(d.line);
    const title = element('th', 'line ' + d.line + ': ' + d.text, 'text');
    title.scope = 'row';
    row.append(title);
    const names = d.left.concat(d.right);
    for (const held of sets) {
      const n = names.filter((x) => held.has(x)).length;
      row.append(element('td', n === names.length && n > 0 ? 'all' : n > 0 ? 'some' : ''));
    }
    table.tBodies[0].append(row);
  }
  $('matrix').append(table);
}

// The chase of the lossless-join test, for a small input: the tableau (a row
// per component, a column per name; "a" where the component holds the name,
// "b" with the row's number elsewhere) before and after the dependencies are
// applied until nothing changes. A row of "a" only after the chase means the
// join is lossless.
function drawTableau(components, dependencies, whole) {
  const box = $('tableau');
  const names = [];
  const seen = new Set();
  for (const c of components) for (const n of c.names) if (!seen.has(n) && seen.add(n)) names.push(n);
  for (const d of dependencies) for (const n of d.left.concat(d.right)) if (!seen.has(n) && seen.add(n)) names.push(n);
  if (!whole || components.length === 0 || names.length > TABLEAU_NAMES || components.length > TABLEAU_ROWS) return;
  const column = new Map(names.map((n, i) => [n, i]));
  const before = components.map((c, r) => names.map((n) => (c.names.includes(n) ? 'a' : 'b' + (r + 1))));
  const after = before.map((row) => row.slice());
  // Two symbols become one: "a" wins, else the lower row's b.
  const better = (s, t) => (s === 'a' || t === 'a' ? 'a' : Number(s.slice(1)) < Number(t.slice(1)) ? s : t);
  let changed = true;
  while (changed) {
    changed = false;
    for (const d of dependencies) {
      const xs = d.left.map((n) => column.get(n));
      const ys = d.right.map((n) => column.get(n));
      for (let r = 0; r < after.length; ++r) {
        for (let s = r + 1; s < after.length; ++s) {
          if (!xs.every((x) => after[r][x] === after[s][x])) continue;
          for (const y of ys) {
            if (after[r][y] === after[s][y]) continue;
            const kept = better(after[r][y], after[s][y]);
            const dropped = after[r][y] === kept ? after[s][y] : after[r][y];
            for (const row of after) if (row[y] === dropped) row[y] = kept;
            changed = true;
          }
        }
      }
    }
  }
  const full = after.findIndex((row) => row.every((s) => s === 'a'));
  box.append(element('h3', 'The chase of the lossless-join test'),
    element('p', full >= 0
      ? 'After the chase, the row of the component on line ' + components[full].line + ' holds "a" only: the join is lossless.'
      : 'After the chase, no row holds "a" only: the join is not lossless.'));
  const wrap = element('div', undefined, 'tableaux');
  for (const [title, cells] of [['Before', before], ['After', after]]) {
    const table = element('table', undefined, 'tableau');
    table.append(element('caption', title), element('thead'), element('tbody'));
    const head = element('tr');
    head.append(element('th', 'component'));
    for (const n of names) head.append(element('th', cut(n === '' ? '""' : n, NAME_SHOWN), 'names'));
    table.tHead.append(head);
    cells.forEach((row, r) => {
      const tr = element('tr', undefined, title === 'After' && r === full ? 'full-row' : '');
      tr.append(element('th', 'line ' + components[r].line));
      for (const s of row) tr.append(element('td', s, s === 'a' ? 'sym-a' : 'sym-b'));
      table.tBodies[0].append(tr);
    });
    const scroll = element('div', undefined, 'scroll');
    scroll.tabIndex = 0;
    scroll.append(table);
    wrap.append(scroll);
  }
  box.append(wrap);
  box.dataset.lossless = full >= 0 ? 'yes' : 'no';
}

// --- The design ---

function showDesign(file) {
  const box = $('design');
  box.replaceChildren();
  if (file.error !== undefined) {
    box.append(element('p', file.error));
    return;
  }
  const list = element('ul', undefined, 'design-list');
  const item = (label, text) => {
    const li = element('li');
    li.append(element('strong', label + ': '), element('span', text, 'names'));
    list.append(li);
    return li;
  };
  item('attributes U', file.attributes.join(' '));
  item('outside every component', file.outside.length > 0 ? file.outside.join(' ') : 'none');
  item('candidate keys of U', (file.keys.length > 0 ? file.keys.map(shownSet).join(', ') : 'none found') +
    (file.keysComplete ? '' : ' (the list stops short)'));
  item('lossless join', file.lossless === true ? 'yes'
    : (file.lossless === null ? 'undecided: ' : 'no: ') + file.losslessReason).id = 'design-lossless';
  item('preserved', 'staged (fdpreserve) ' + (file.preserved.staged ? 'yes' : 'no') +
    ', textbook ' + (file.preserved.textbook ? 'yes' : 'no'));
  box.append(list);

  if (file.cover === null) {
    box.append(element('h3', 'Cover'), element('p', 'undecided: ' + file.coverReason));
  } else {
    box.append(element('h3', (file.coverMinimal === false ? 'Cover, maybe not minimal (' : 'Minimal cover (') +
      plural(file.cover.length, 'dependency', 'dependencies') + ')'));
    const cover = element('pre', file.cover.map(dependencyText).join('\n'), 'names');
    cover.tabIndex = 0;
    box.append(cover);
  }
  box.append(element('h3', 'Components'), componentTable(file.components, 'design-components'));
}

function componentTable(components, id) {
  const table = element('table', undefined, 'cards');
  if (id) table.id = id;
  const labels = ['Line', 'Names', 'Keys', 'Normal form', 'Violating dependency'];
  const head = element('tr');
  for (const h of labels) {
    const th = element('th', h);
    th.scope = 'col';
    head.append(th);
  }
  table.append(element('thead'), element('tbody'));
  table.tHead.append(head);
  for (const c of components) {
    const row = element('tr');
    if (c.normalForm === 'undecided') row.className = 'undecided';
    const keys = c.keys === null ? 'undecided' : c.keys.map(shownSet).join(', ');
    const cells = [String(c.line), shownSet(c.names), keys, formText(c), c.violation ? dependencyText(c.violation) : ''];
    cells.forEach((text, i) => {
      const cell = element('td', text, i === 0 || i === 3 ? undefined : 'names');
      cell.dataset.label = labels[i];
      row.append(cell);
    });
    table.tBodies[0].append(row);
  }
  const scroll = element('div', undefined, 'scroll');
  scroll.tabIndex = 0;
  scroll.append(table);
  return scroll;
}

// --- The proposals ---

const PROPOSAL_NAME = { '3nf': '3NF synthesis', bcnf: 'BCNF decomposition' };

function showProposal(message) {
  const kind = message.proposal;
  const body = $('proposal-' + kind + '-body');
  body.replaceChildren();
  if (message.failed !== undefined) {
    body.append(element('p', 'Not proposed: ' + message.failed));
    return;
  }
  const name = baseName() + '-' + kind + '.txt';
  proposals[kind] = { bytes: message.bytes.slice(0), name: name, preserved: message.preserved };
  setDownload('proposal-' + kind, [message.bytes], name);
  $('proposal-' + kind + '-try').disabled = false;
  const verdict = element('p', undefined, 'proposal-verdict');
  verdict.append('fdpreserve will say: ', element('span', verdictWord(message.preserved),
    message.preserved ? 'preserved' : 'not-preserved'), '.');
  body.append(verdict);
  const lost = message.lost || [];
  if (lost.length === 0) {
    body.append(element('p', 'The textbook test preserves every dependency.'));
  } else {
    body.append(element('p', 'The textbook test loses ' + plural(lost.length, 'dependency', 'dependencies') + ':'));
    const list = element('ul', undefined, 'proposal-lost');
    for (const l of lost) list.append(element('li', 'line ' + l.line + ': ' + l.text, 'names'));
    body.append(list);
  }
  const analysed = message.design ? message.design.files[0] : null;
  if (analysed && analysed.error === undefined) {
    body.append(element('p', plural(analysed.components.length, 'component', 'components') + '; the join is ' +
      (analysed.lossless === true ? 'lossless' : analysed.lossless === null ? 'undecided: ' + analysed.losslessReason
        : 'not lossless: ' + analysed.losslessReason) + '.'),
    componentTable(analysed.components));
  } else {
    body.append(element('p', 'Its components, their keys and forms are shown for inputs of up to 5,000 ' +
      'dependencies; download it, or check it here.'));
  }
}

// Puts a proposal into the input and checks it: as text in the text area
// when it is valid UTF-8, else as the file's bytes.
function tryProposal(kind) {
  const made = proposals[kind];
  if (!made) return;
  let text = null;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(made.bytes);
  } catch (error) {
    text = null;
  }
  if (text !== null) {
    $('input').value = text;
    $('input').scrollIntoView({ block: 'nearest' });
    checkText();
  } else {
    started = performance.now();
    inputText = async () => new TextDecoder('latin1').decode(made.bytes);
    analyse(made.bytes.slice(0), made.name);
  }
}

// --- Tables of data: the discover step ---

// A file named so is a table of data, never an input of ours.
const TABLE_NAME = /\.(csv|tsv)$/i;
// The search stops after this long with what is complete by then, so that a
// table of many rows or columns cannot keep the page waiting.
const DISCOVER_SECONDS = 10;
// The dependencies listed in the step; all of them go into the input.
const DISCOVERED_SHOWN = 500;

// The table being looked at: its bytes as given (read again when an option
// changes, and sent whole with each request, so that a worker started anew
// needs nothing it does not get), and its name ('' for pasted text).
let table = null;
const tableLinks = []; // the discovered input's download, which outlives the check of it

const tableName = () => table.name || 'the pasted table';

// The separator a table most likely has: tab for a .tsv file, else the
// candidate found most often in its first row, quotes skipped; a comma when
// none is.
function guessSeparator(bytes, name) {
  if (/\.tsv$/i.test(name)) return '\t';
  const counts = new Map([[',', 0], [';', 0], ['\t', 0], ['|', 0]]);
  let quoted = false;
  for (const byte of new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 1 << 16))) {
    const c = String.fromCharCode(byte);
    if (c === '"') quoted = !quoted;
    else if (!quoted && c === '\n') break;
    else if (!quoted && counts.has(c)) counts.set(c, counts.get(c) + 1);
  }
  let best = ',';
  for (const [c, n] of counts) if (n > counts.get(best)) best = c;
  return best;
}

function clearTableResult() {
  const step = $('table');
  for (const key of Object.keys(step.dataset)) delete step.dataset[key];
  for (const id of ['table-message', 'table-warnings', 'discovered']) $(id).hidden = true;
  for (const id of ['table-warning-list', 'discovered-dependencies', 'discovered-keys', 'discovered-renamed']) {
    $(id).replaceChildren();
  }
  clearDownload('discovered-input');
  while (tableLinks.length > 0) URL.revokeObjectURL(tableLinks.pop());
}

// A new table: the results shown belong to the input before, and go.
function openTable(bytes, name) {
  if (designer.busy) startWorker(designer);
  table = { bytes: bytes, name: name };
  reset();
  $('result').setAttribute('aria-busy', 'false');
  $('table-separator').value = guessSeparator(bytes, name);
  $('table').hidden = false;
  readTable();
}

function leaveTable() {
  table = null;
  $('table').hidden = true;
  clearTableResult();
}

// Asks the checker for the table read with the options chosen (or for its
// dependencies too).
function askTable(kind) {
  if (!table) return;
  clearTableResult();
  request += 1;
  busy(true);
  const bytes = table.bytes.slice(0);
  give(checker, {
    kind: kind,
    id: request,
    bytes: bytes,
    name: table.name || 'table',
    options: {
      separator: $('table-separator').value,
      header: $('table-header').checked,
      skipBadRows: $('table-skip').checked,
    },
    seconds: DISCOVER_SECONDS,
  }, [bytes]);
}

function readTable() {
  status('Reading ' + tableName() + ' (' + plural(table.bytes.byteLength, 'byte', 'bytes') + ')…');
  askTable('table');
}

function discover() {
  if (!table) return;
  started = performance.now();
  // The verdicts shown belong to what an earlier search found.
  if (designer.busy) startWorker(designer);
  reset();
  status('Discovering the dependencies of ' + tableName() + '…');
  askTable('discover');
}

function tableDone(helper) {
  helper.busy = false;
  busy(false);
}

function tableFailed(helper, message) {
  tableDone(helper);
  const said = $('table-message');
  said.textContent = message.failed;
  said.hidden = false;
  $('table').dataset.error = message.failed;
  status('Not read as a table.');
}

// What the table holds with the options chosen, and the rows left out.
function showTable(helper, shape) {
  tableDone(helper);
  const step = $('table');
  step.dataset.rows = String(shape.rows);
  step.dataset.columns = String(shape.columns.length);
  const listed = shape.columns.slice(0, 8).map((c) => cut(c, NAME_SHOWN)).join(', ') +
    (shape.columns.length > 8 ? ', …' : '');
  $('table-size').textContent = (table.name || 'The pasted table') + ': ' + plural(shape.rows, 'row', 'rows') +
    ' of ' + plural(shape.columns.length, 'column', 'columns') + ' (' + listed + '), ' +
    plural(table.bytes.byteLength, 'byte', 'bytes') + '.';
  $('discover-hint').textContent = 'The search stops after ' + DISCOVER_SECONDS + ' s at most, with what is complete.';
  const warnings = shape.skipped.map((w) => 'line ' + w.line + ': ' + w.message + ' (left out)');
  if (shape.skippedCount > shape.skipped.length) {
    warnings.push(plural(shape.skippedCount, 'row', 'rows') + ' left out, the first ' + shape.skipped.length + ' shown');
  }
  if (shape.rows === 0) {
    warnings.push('the table has no rows, so every column holds a single value: ->a for each');
  }
  tableWarnings(warnings);
  status(plural(shape.rows, 'row', 'rows') + ' of ' + plural(shape.columns.length, 'column', 'columns') +
    ' read: press Discover.');
}

function tableWarnings(warnings) {
  const list = $('table-warning-list');
  for (const w of warnings) list.append(element('li', w));
  $('table-warnings').hidden = list.childElementCount === 0;
}

// The dependencies found, the keys, the names changed; then the input they
// make goes into the text area (or, when its bytes are no UTF-8, is checked
// as a file) and is checked as any other.
function showDiscovered(helper, message) {
  showTable(helper, message.table);
  const found = message.discovered;
  const step = $('table');
  const count = found.dependencies.length;
  step.dataset.discovered = String(count);
  step.dataset.complete = String(found.complete);
  step.dataset.elapsed = String(Math.round(performance.now() - started));
  const lines = found.dependencies.slice(0, DISCOVERED_SHOWN).map((d) => d.left.join(',') + '->' + d.right[0]);
  $('discovered-dependencies').textContent = count === 0 ? '(none)' : lines.join('\n');
  // Bytes that are no UTF-8 (a Latin-1 table) cannot go into the text area
  // as they are: they are checked as a file.
  let text = null;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(message.bytes);
  } catch (error) {
    text = null;
  }
  const stem = (table.name || 'table').replace(/\.[^.]*$/, '');
  $('discovered-summary').textContent = plural(count, 'minimal dependency', 'minimal dependencies') + ' in ' +
    plural(found.rows, 'row', 'rows') + ' of ' + plural(found.columns.length, 'column', 'columns') +
    (found.complete ? ', every one there is' : ', found before the search stopped') +
    (count > DISCOVERED_SHOWN ? '; the first ' + DISCOVERED_SHOWN + ' are listed' : '') +
    '. The input they make, one component of every column, ' +
    (text !== null ? 'goes into the text area above and is checked below.' : 'is checked below as ' + stem + '.txt.');
  const keys = found.keys.map(shownSet).join(', ');
  $('discovered-keys').textContent = found.equalRows ? 'Minimal keys: none, two rows are equal.'
    : found.complete ? 'Minimal keys (' + found.keys.length.toLocaleString('en') + '): ' + keys + '.'
      : 'Minimal keys found before the search stopped: ' + (keys || 'none') + '.';
  const renamed = $('discovered-renamed');
  for (const r of found.renamed) {
    renamed.append(element('li', 'column ' + r.column + ' "' + r.from + '" is written as "' + r.to + '"'));
  }
  if (!found.complete) {
    tableWarnings(['the search stopped after ' + DISCOVER_SECONDS + ' s: ' + (found.completeUpTo > 0
      ? 'the dependencies with left sides of up to ' + plural(found.completeUpTo, 'column', 'columns') +
        ' are all there, larger ones may be missing'
      : 'only those with an empty left side (->a) are all there, others may be missing')]);
  }
  $('discovered').hidden = false;
  setDownload('discovered-input', [message.bytes.slice(0)], stem + '.txt', tableLinks);
  started = performance.now();
  if (text !== null) {
    $('input').value = text;
    $('csv-text').checked = false;
    $('check-label').textContent = 'Check the text';
    checkText();
  } else {
    inputText = async () => new TextDecoder('latin1').decode(message.bytes);
    analyse(message.bytes, stem + '.txt');
  }
}

// The text area read as a table when so ticked, else checked.
function checkOrRead() {
  if (!$('csv-text').checked) {
    checkText();
    return;
  }
  started = performance.now();
  openTable(new TextEncoder().encode($('input').value).buffer, '');
}

// A file dropped on the input's part of the page is taken as a chosen one.
function droppable(area) {
  const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes('Files');
  area.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    area.classList.add('dropping');
  });
  area.addEventListener('dragleave', (event) => {
    if (!area.contains(event.relatedTarget)) area.classList.remove('dropping');
  });
  area.addEventListener('drop', (event) => {
    area.classList.remove('dropping');
    if (!carriesFiles(event) || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    takeFile(event.dataTransfer.files[0]);
  });
}

// --- Input ---

function checkText() {
  started = performance.now();
  // The text area holds text: its bytes are its UTF-8 form, as a pasted file
  // saved by an editor would hold them.
  const value = $('input').value;
  inputText = async () => value;
  const bytes = new TextEncoder().encode(value);
  analyse(bytes.buffer, '');
}

async function checkFile() {
  const file = $('file').files[0];
  if (file) takeFile(file);
}

// A file chosen or dropped: a table goes to the discover step, anything
// else is checked at once.
async function takeFile(file) {
  started = performance.now();
  if (TABLE_NAME.test(file.name)) {
    openTable(await file.arrayBuffer(), file.name);
    return;
  }
  leaveTable();
  // What is shown belongs to the file chosen before: drop it at once, not
  // only once the new file has been read.
  reset();
  inputText = () => file.text();
  // The file's bytes as they are: no decoding, so bytes 128-255, CR LF and
  // NUL reach the readers unchanged.
  const bytes = await file.arrayBuffer();
  analyse(bytes, file.name);
}

// The examples beside the page (examples/index.json lists them): one chosen
// goes into the text area and is checked.
async function loadExamples() {
  if (location.protocol === 'file:') return;
  try {
    const response = await fetch('examples/index.json');
    if (!response.ok) return;
    for (const name of await response.json()) $('example').append(new Option(name, name));
  } catch (error) {
    // Without the list the choice stays empty; the page works as before.
  }
}

async function chooseExample() {
  const name = $('example').value;
  if (name === '') return;
  const response = await fetch('examples/' + encodeURIComponent(name));
  if (!response.ok) {
    fail('the example ' + name + ' could not be loaded (' + response.status + ')');
    return;
  }
  $('input').value = await response.text();
  leaveTable();
  checkText();
}

if (location.protocol === 'file:') servedNote();
startWorker(checker);
loadExamples();
$('check').addEventListener('click', checkOrRead);
$('input').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    checkOrRead();
  }
});
$('file').addEventListener('change', checkFile);
$('csv-text').addEventListener('change', () => {
  $('check-label').textContent = $('csv-text').checked ? 'Read the text as a table' : 'Check the text';
});
for (const id of ['table-header', 'table-separator', 'table-skip']) {
  $(id).addEventListener('change', () => {
    started = performance.now();
    readTable();
  });
}
$('discover').addEventListener('click', discover);
droppable($('input-title').closest('section'));
$('example').addEventListener('change', chooseExample);
$('trace-show').addEventListener('click', () => askTrace('trace'));
$('textbook-show').addEventListener('click', () => askTrace('textbook'));
$('closure-show').addEventListener('click', askClosure);
$('closure-names').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    event.preventDefault();
    askClosure();
  }
});
$('dependencies').addEventListener('click', (event) => {
  const row = event.target.closest('tbody tr');
  if (row) select(Number(row.dataset.line));
});
$('dependencies').addEventListener('keydown', (event) => {
  const row = event.target.closest('tbody tr');
  if (row && (event.key === 'Enter' || event.key === ' ')) {
    event.preventDefault();
    select(Number(row.dataset.line));
  }
});
for (const kind of ['3nf', 'bcnf']) $('proposal-' + kind + '-try').addEventListener('click', () => tryProposal(kind));
