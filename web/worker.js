// The page's workers: each runs the library (fdweb.js and fdweb.wasm) off the
// page's thread, so that the page answers the keyboard while a long input is
// read and analysed. The page asks one worker to check (the verdict, then the
// explanation, then traces) and another for the design analysis, which can
// take long on a large input: traces do not wait behind it. Results go back
// one by one, the verdict first.
'use strict';
importScripts('fdweb.js');

const ready = createCore();
let core = null;

function resultBytes() {
  const at = core._fdw_result_data();
  const size = core._fdw_result_size();
  return core.HEAPU8.slice(at, at + size);
}

function resultText() {
  return new TextDecoder().decode(resultBytes());
}

// A string for a C call, in memory that the caller frees.
function cString(text) {
  const size = core.lengthBytesUTF8(text) + 1;
  const at = core._malloc(size);
  core.stringToUTF8(text, at, size);
  return at;
}

// Reads the request's input into the library; false (with the failure said)
// when it cannot be read.
function load(request, say) {
  say({ progress: 'reading the input', done: 0, total: 0 });
  const bytes = new Uint8Array(request.bytes);
  const name = cString(request.name);
  const at = core._fdw_input(bytes.length, name);
  core._free(name);
  if (at === 0) {
    say({ failed: resultText() });
    return false;
  }
  core.HEAPU8.set(bytes, at);
  if (!core._fdw_load()) {
    say({ failed: resultText() });
    return false;
  }
  return true;
}

// The verdict and the explanation (fdpreserve's and fdexplain's part).
function check(request, say) {
  if (!load(request, say)) return;
  say({ progress: 'checking', done: 0, total: 0 });
  const verdict = core._fdw_report();
  if (verdict < 0) {
    say({ failed: resultText() });
    return;
  }
  // The report is the input's bytes followed by what the library gives: the
  // input goes back to the page as it came, not copied.
  const ending = resultBytes();
  say({ staged: verdict === 1, report: [request.bytes, ending.buffer] }, [request.bytes, ending.buffer]);

  say({ progress: 'explaining every dependency', done: 0, total: 0 });
  const count = core._fdw_explain();
  say({ explanation: JSON.parse(resultText()), count: count });
  say({ done: true });
}

// The design analysis and the proposals (fddesign's part).
function design(request, say) {
  if (!load(request, say)) return;
  say({ progress: 'analysing the design', done: 0, total: 0 });
  if (!core._fdw_design()) {
    say({ failed: resultText() });
    return;
  }
  say({ design: JSON.parse(resultText()) });

  for (const kind of ['3nf', 'bcnf']) {
    say({ progress: 'proposing a ' + kind.toUpperCase() + ' decomposition', done: 0, total: 0 });
    const name = cString(request.proposalNames[kind]);
    const preserved = core._fdw_propose(kind === 'bcnf' ? 1 : 0, name);
    core._free(name);
    if (preserved < 0) {
      say({ proposal: kind, failed: resultText() });
      continue;
    }
    const file = resultBytes();
    // What the page shows of it: the dependencies the textbook test loses,
    // and fddesign's analysis of the proposal read as an input.
    const lost = core._fdw_proposal_lost() ? JSON.parse(resultText()) : [];
    const output = cString(request.proposalNames[kind]);
    const analysed = core._fdw_proposal_design(output) === 1 ? JSON.parse(resultText()) : null;
    core._free(output);
    say({ proposal: kind, preserved: preserved === 1, bytes: file.buffer, lost: lost, design: analysed }, [file.buffer]);
  }
  say({ done: true });
}

// A table of data read with the request's options: its shape ({"rows",
// "columns", "skipped", "skippedCount"}), or null with the failure said.
function readTable(request, say) {
  say({ progress: 'reading the table', done: 0, total: 0 });
  const bytes = new Uint8Array(request.bytes);
  const name = cString(request.name);
  const at = core._fdw_table(bytes.length, name);
  core._free(name);
  if (at === 0) {
    say({ question: 'table', failed: resultText() });
    return null;
  }
  core.HEAPU8.set(bytes, at);
  const o = request.options;
  if (!core._fdw_table_read(o.separator.charCodeAt(0), o.header ? 1 : 0, o.skipBadRows ? 1 : 0)) {
    say({ question: 'table', failed: resultText() });
    return null;
  }
  return JSON.parse(resultText());
}

function table(request, say) {
  const shape = readTable(request, say);
  if (shape) say({ table: shape });
}

// The table's minimal dependencies and keys (fddiscover's JSON document), and
// the input file they make, within the request's time.
function discover(request, say) {
  const shape = readTable(request, say);
  if (!shape) return;
  say({ progress: 'discovering the dependencies', done: 0, total: 0 });
  if (!core._fdw_discover(request.seconds)) {
    say({ question: 'table', failed: resultText() });
    return;
  }
  const found = JSON.parse(resultText());
  core._fdw_discovered_input();
  const bytes = resultBytes();
  say({ table: shape, discovered: found, bytes: bytes.buffer }, [bytes.buffer]);
}

function run(request, part) {
  const started = performance.now();
  const say = (message, transfer) => {
    message.id = request.id;
    message.elapsed = performance.now() - started;
    postMessage(message, transfer || []);
  };
  part(request, say);
}

function trace(request) {
  const found = core._fdw_trace(request.line) === 1;
  postMessage({ id: request.id, trace: found ? JSON.parse(resultText()) : null, line: request.line });
}

function textbookTrace(request) {
  const found = core._fdw_textbook_trace(request.line);
  if (found < 0) {
    postMessage({ id: request.id, question: 'textbook', failed: resultText() });
    return;
  }
  postMessage({ id: request.id, textbookTrace: found === 1 ? JSON.parse(resultText()) : null, line: request.line });
}

function closure(request) {
  const names = cString(request.names);
  const made = core._fdw_closure(names);
  core._free(names);
  if (made !== 1) {
    postMessage({ id: request.id, question: 'closure', closure: null, failed: resultText() });
    return;
  }
  postMessage({ id: request.id, closure: JSON.parse(resultText()) });
}

// Requests are handled in order; the page sends a new input only after
// it has dropped the old worker or seen the last one done.
const queue = [];
let busy = false;
async function serve() {
  if (busy) return;
  busy = true;
  try {
    core = core || (await ready);
  } catch (error) {
    // The library did not load: a browser without WebAssembly, or without
    // its exception handling, which the library is built with.
    for (const request of queue.splice(0)) {
      postMessage({ id: request.id, failed: 'this browser cannot run the check: ' + error, broken: true });
    }
    busy = false;
    return;
  }
  while (queue.length > 0) {
    const request = queue.shift();
    try {
      if (request.kind === 'check') run(request, check);
      else if (request.kind === 'design') run(request, design);
      else if (request.kind === 'table') run(request, table);
      else if (request.kind === 'discover') run(request, discover);
      else if (request.kind === 'trace') trace(request);
      else if (request.kind === 'textbook') textbookTrace(request);
      else if (request.kind === 'closure') closure(request);
    } catch (error) {
      postMessage({ id: request.id, failed: 'internal error: ' + error, broken: true });
    }
  }
  busy = false;
}

onmessage = (event) => {
  queue.push(event.data);
  serve();
};
