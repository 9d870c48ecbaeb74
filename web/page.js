// The page: takes the input, hands its bytes to the worker (worker.js, which
// runs the library), and shows what comes back. Every name and line from the
// input reaches the document as text (textContent, SVG text nodes), never as
// markup.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';

// Up to these sizes the picture draws every name and every dependency; past
// them it shows the components with their sizes and leaves the arrows out.
const PICTURE_NAMES = 40;
const PICTURE_DEPENDENCIES = 60;

let request = 0;
let started = 0;
let inputName = '';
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

// `parts`: the file's bytes, in one or more pieces (ArrayBuffers).
function setDownload(id, parts, fileName) {
  const link = $(id);
  const url = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
  links.push(url);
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
  for (const key of ['staged', 'textbook', 'error', 'elapsedStaged', 'elapsedTextbook', 'done']) {
    delete result.dataset[key];
  }
  result.setAttribute('aria-busy', 'true');
  $('message').hidden = true;
  $('message').textContent = '';
  $('staged-verdict').textContent = '–';
  $('staged-verdict').className = '';
  $('textbook-verdict').textContent = '–';
  $('textbook-verdict').className = '';
  for (const id of ['report', 'proposal-3nf', 'proposal-bcnf']) clearDownload(id);
  $('proposal-3nf-note').textContent = '';
  $('proposal-bcnf-note').textContent = '';
  $('dependencies').tBodies[0].replaceChildren();
  $('dependencies-note').textContent = '';
  $('trace-line').replaceChildren();
  $('trace').replaceChildren();
  $('picture').replaceChildren();
  $('design').replaceChildren();
  while (links.length > 0) URL.revokeObjectURL(links.pop());
}

function busy(on) {
  $('busy').hidden = !on;
  $('result').setAttribute('aria-busy', on ? 'true' : 'false');
}

// Two workers, each with the library: the checker gives the verdict, the
// explanation and traces; the designer fddesign's analysis and proposals,
// which can take long on a large input (traces need not wait behind it, and
// a second core works on it). The checker is started with the page, so that
// its module is compiled before the first input comes; the designer when the
// first verdict is in, so that it does not compete with the checker for
// the processor before that. Each serves input after input while it is
// idle; one still busy with an earlier input when a new one comes is dropped
// and started again, and so is one whose library broke down.
const checker = { worker: null, busy: false };
const designer = { worker: null, busy: false };
let waitingFor = 0; // the workers yet to finish with the current input

function startWorker(helper) {
  if (helper.worker) helper.worker.terminate();
  const fresh = new Worker('worker.js');
  fresh.onmessage = (event) => receive(helper, event.data);
  fresh.onerror = (event) => {
    fresh.terminate();
    if (helper.worker !== fresh) return;
    helper.worker = null;
    helper.busy = false;
    fail('the page could not run the check: ' + (event.message || 'worker error'));
  };
  helper.worker = fresh;
  helper.busy = false;
}

function give(helper, message, transfer) {
  if (!helper.worker || helper.busy) startWorker(helper);
  helper.busy = true;
  helper.worker.postMessage(message, transfer);
}

function analyse(bytes, name) {
  // The designer may still be at the previous input: its core goes to this one.
  if (designer.busy) startWorker(designer);
  inputName = name;
  reset();
  busy(true);
  status('Reading ' + (name || 'the pasted text') + ' (' + bytes.byteLength.toLocaleString('en') + ' bytes)…');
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

function receive(helper, message) {
  if (message.id !== undefined && message.id !== request) return;
  const result = $('result');
  if (message.progress !== undefined) {
    const progress = $('progress');
    if (message.total > 0) {
      progress.max = message.total;
      progress.value = message.done;
      status(message.progress + ' (' + message.done.toLocaleString('en') + ' of ' +
        message.total.toLocaleString('en') + ')…');
    } else {
      progress.removeAttribute('value');
      status(message.progress + '…');
    }
  } else if (message.failed !== undefined && message.proposal === undefined) {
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
  } else if (message.design !== undefined) {
    showDesign(message.design.files[0]);
  } else if (message.proposal !== undefined) {
    const note = $('proposal-' + message.proposal + '-note');
    if (message.failed !== undefined) {
      note.textContent = 'not proposed: ' + message.failed;
    } else {
      setDownload('proposal-' + message.proposal, [message.bytes], baseName() + '-' + message.proposal + '.txt');
      note.textContent = 'fdpreserve will say: ' + verdictWord(message.preserved);
    }
  } else if (message.done) {
    finished(helper);
  }
}

// fdexplain's document for one input of `count` dependencies: with every
// one, or for a long input with the first lost ones only.
function showExplanation(document_, count) {
  const file = document_.files[0];
  const dependencies = file.dependencies;
  const whole = dependencies.length === count;
  const isLost = (d) => d.staged === 'not preserved' || d.textbook === 'not preserved';
  const lost = dependencies.filter(isLost);
  const ordered = lost.concat(dependencies.filter((d) => !isLost(d)));

  const body = $('dependencies').tBodies[0];
  const rows = document.createDocumentFragment();
  for (const d of ordered) {
    const row = element('tr');
    if (isLost(d)) {
      row.className = 'lost';
      row.dataset.line = String(d.line);
    }
    row.append(element('td', String(d.line)), element('td', d.text, 'text'),
      element('td', d.staged), element('td', d.textbook + (d.differs ? ' (differs)' : '')));
    const missing = [];
    if (d.stagedMissing.length > 0) missing.push('staged: ' + shownSet(d.stagedMissing));
    if (d.textbookMissing.length > 0) missing.push('textbook: ' + shownSet(d.textbookMissing));
    row.append(element('td', missing.join('; '), 'names'));
    rows.append(row);
  }
  body.replaceChildren(rows);
  $('dependencies-note').textContent = whole
    ? count.toLocaleString('en') + ' dependencies, ' + lost.length.toLocaleString('en') + ' lost in one sense or both, listed first.'
    : count.toLocaleString('en') + ' dependencies: the ' + lost.length.toLocaleString('en') +
      ' first lost in one sense or both are listed; the others are preserved in both senses.';

  const choice = $('trace-line');
  for (const d of ordered.slice(0, 5000)) {
    choice.append(new Option('line ' + d.line + ': ' + d.text, String(d.line)));
  }

  setVerdict('textbook-verdict', file.textbook === 'preserved');
  const result = $('result');
  result.dataset.elapsedTextbook = String(Math.round(performance.now() - started));
  result.dataset.textbook = file.textbook;
  drawPicture(file.components, whole ? dependencies : lost, count, whole, isLost);
}

function showTrace(document_, line) {
  const box = $('trace');
  box.replaceChildren();
  if (!document_) {
    box.append(element('p', 'Line ' + line + ' holds no dependency.'));
    return;
  }
  const file = document_.files[0];
  const dependency = file.dependencies.find((d) => d.line === file.trace.line);
  box.append(element('p', 'Trace of line ' + line + ': ' + dependency.text));
  const stages = element('ol');
  for (const stage of file.trace.stages) {
    const item = element('li');
    item.append(element('span', 'stage ' + stage.component + ' (component on line ' + stage.component +
      '): the slice ' + shownSet(stage.slice) + ' joins: reached ' + shownSet(stage.start), 'names'));
    const steps = element('ol');
    stage.steps.forEach((reached, i) => {
      const image = i === 0 ? ', with the image ' + shownSet(stage.image) : '';
      steps.append(element('li', 'step ' + (i + 1) + ' (component on line ' + (i + 1) + ')' + image +
        ': reached ' + shownSet(reached), 'names'));
    });
    item.append(steps);
    // A stage that the trace's limit cut short has no reached set to show.
    if (stage.reached !== null) {
      item.append(element('span', 'after stage ' + stage.component + ': reached ' + shownSet(stage.reached), 'names'));
    }
    stages.append(item);
  }
  if (file.trace.leftOut !== undefined) {
    box.append(stages, element('p', 'The trace is cut short here: ' + file.trace.leftOut +
      ' more entries left out (fdexplain --trace-all writes them all).'));
    return;
  }
  box.append(stages, element('p', 'right-hand side ' + shownSet(dependency.right) + ': ' + dependency.staged, 'names'));
}

// Components as boxes holding their names, dependencies as arrows from the
// first left name to each right name; names that no component holds in a
// dashed box of their own.
function drawPicture(components, dependencies, count, whole, isLost) {
  const picture = $('picture');
  picture.replaceChildren();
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
  const full = whole && allNames.size <= PICTURE_NAMES && dependencies.length <= PICTURE_DEPENDENCIES;
  const boxes = components.map((c) => ({ title: 'line ' + c.line, names: c.names, outside: false }));
  if (full && outside.length > 0) boxes.push({ title: 'in no component', names: outside, outside: true });

  const CHAR = 8.6;
  const ROW = 20;
  const GAP = 70;
  const shownNames = (box) => (full ? box.names : box.names.slice(0, 3));
  const widthOf = (box) => Math.max(box.title.length, ...shownNames(box).map((n) => n.length + 2), 14) * CHAR + 20;
  const columns = Math.max(1, Math.min(full ? 3 : 6, boxes.length));
  const top = 30;
  let x = 10;
  let y = top;
  let rowHeight = 0;
  let width = 320;
  const where = new Map(); // name -> its place in the first box that holds it
  boxes.forEach((box, i) => {
    if (i > 0 && i % columns === 0) {
      x = 10;
      y += rowHeight + GAP;
      rowHeight = 0;
    }
    const names = shownNames(box);
    const lines = names.length + (full || names.length === box.names.length ? 0 : 1);
    const w = widthOf(box);
    const h = ROW * (lines + 1) + 10;
    const group = svg('g');
    group.append(svg('rect', { x: x, y: y, width: w, height: h, rx: 6, class: box.outside ? 'box outside' : 'box' }),
      svg('text', { x: x + 8, y: y + 17, class: 'caption' }, box.title));
    names.forEach((name, j) => {
      const ny = y + ROW * (j + 2);
      group.append(svg('text', { x: x + 8, y: ny }, name === '' ? '""' : name));
      if (!where.has(name)) where.set(name, { left: x, right: x + w, y: ny - 5 });
    });
    if (lines > names.length) {
      group.append(svg('text', { x: x + 8, y: y + ROW * (names.length + 2), class: 'caption' },
        '… ' + (box.names.length - names.length) + ' more names'));
    }
    picture.append(group);
    x += w + GAP;
    width = Math.max(width, x);
    rowHeight = Math.max(rowHeight, h);
  });
  let height = y + rowHeight + 20;

  if (full) {
    let bend = 0;
    for (const d of dependencies) {
      if (d.left.length === 0) continue;
      const from = where.get(d.left[0]);
      const lost = isLost(d);
      for (const name of d.right) {
        const to = where.get(name);
        if (!from || !to || from === to) continue;
        bend = (bend + 1) % 5;
        const rightward = to.left >= from.right;
        const sameColumn = !rightward && to.right > from.left;
        const x1 = rightward || sameColumn ? from.right : from.left;
        const x2 = rightward ? to.left : sameColumn ? to.right : to.right;
        const swing = sameColumn ? 30 + 8 * bend : (x2 - x1) / 2;
        const c1 = x1 + (sameColumn ? swing : swing);
        const c2 = x2 + (sameColumn ? swing : -swing);
        const path = svg('path', {
          d: `M${x1},${from.y} C${c1},${from.y + bend * 4} ${c2},${to.y - bend * 4} ${x2},${to.y}`,
          class: lost ? 'arrow lost-arrow' : 'arrow',
        });
        path.append(svg('title', {}, 'line ' + d.line + ': ' + d.text + (lost ? ' (lost)' : '')));
        picture.append(path, arrowHead(x2, to.y, rightward ? 1 : -1, lost));
        width = Math.max(width, x1 + swing + 20, x2 + 40);
      }
    }
    picture.prepend(svg('text', { x: 10, y: 18, class: 'caption' },
      components.length + ' components, ' + allNames.size + ' names, ' + count + ' dependencies'));
  } else {
    const lostCount = dependencies.filter(isLost).length;
    picture.prepend(svg('text', { x: 10, y: 18, class: 'caption' },
      components.length.toLocaleString('en') + ' components, ' + count.toLocaleString('en') +
      ' dependencies (' + lostCount.toLocaleString('en') + (whole ? '' : ' or more') +
      ' lost): too many to draw one by one; the table lists the lost ones.'));
  }
  picture.setAttribute('width', String(Math.ceil(width)));
  picture.setAttribute('height', String(Math.ceil(height)));
  picture.setAttribute('viewBox', `0 0 ${Math.ceil(width)} ${Math.ceil(height)}`);
}

function arrowHead(x, y, direction, lost) {
  const back = x - 9 * direction;
  return svg('path', { d: `M${x},${y} L${back},${y - 5} L${back},${y + 5} Z`, class: lost ? 'head lost-head' : 'head' });
}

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
  };
  item('attributes U', file.attributes.join(' '));
  item('outside every component', file.outside.length > 0 ? file.outside.join(' ') : 'none');
  item('candidate keys of U', file.keys.map(shownSet).join(', ') + (file.keysComplete ? '' : ' (the list stops short)'));
  item('lossless join', file.lossless ? 'yes' : (file.lossless === null ? 'undecided: ' : 'no: ') + file.losslessReason);
  item('preserved', 'staged (fdpreserve) ' + (file.preserved.staged ? 'yes' : 'no') +
    ', textbook ' + (file.preserved.textbook ? 'yes' : 'no'));
  box.append(list);

  if (file.cover === null) {
    box.append(element('h3', 'Cover'), element('p', 'undecided: ' + file.coverReason));
  } else {
    box.append(element('h3', (file.coverMinimal === false ? 'Cover, maybe not minimal (' : 'Minimal cover (') + file.cover.length + ' dependencies)'));
    const cover = element('pre', file.cover.map((d) => d.left.join(',') + '->' + d.right.join(',')).join('\n'), 'names');
    cover.tabIndex = 0;
    box.append(cover);
  }

  box.append(element('h3', 'Components'));
  const table = element('table');
  const head = element('tr');
  for (const h of ['Line', 'Names', 'Keys', 'Normal form', 'Violating dependency']) {
    const th = element('th', h);
    th.scope = 'col';
    head.append(th);
  }
  table.append(element('thead'), element('tbody'));
  table.tHead.append(head);
  for (const c of file.components) {
    const row = element('tr');
    const violation = c.violation ? c.violation.left.join(',') + '->' + c.violation.right.join(',') : '';
    row.append(element('td', String(c.line)), element('td', shownSet(c.names), 'names'),
      element('td', c.keys === null ? '' : c.keys.map(shownSet).join(', '), 'names'), element('td', c.normalForm),
      element('td', violation, 'names'));
    table.tBodies[0].append(row);
  }
  const scroll = element('div', undefined, 'scroll');
  scroll.append(table);
  box.append(scroll);
}

function checkText() {
  started = performance.now();
  // The text area holds text: its bytes are its UTF-8 form, as a pasted file
  // saved by an editor would hold them.
  const bytes = new TextEncoder().encode($('input').value);
  analyse(bytes.buffer, '');
}

async function checkFile() {
  const file = $('file').files[0];
  if (!file) return;
  started = performance.now();
  // What is shown belongs to the file chosen before: drop it at once, not
  // only once the new file has been read.
  reset();
  // The file's bytes as they are: no decoding, so bytes 128-255, CR LF and
  // NUL reach the readers unchanged.
  const bytes = await file.arrayBuffer();
  analyse(bytes, file.name);
}

startWorker(checker);
$('check').addEventListener('click', checkText);
$('input').addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    checkText();
  }
});
$('file').addEventListener('change', checkFile);
$('trace-show').addEventListener('click', () => {
  const line = Number($('trace-line').value);
  if (checker.worker && line > 0) {
    $('trace').replaceChildren(element('p', 'Tracing line ' + line + '…'));
    checker.worker.postMessage({ kind: 'trace', id: request, line: line });
  }
});
