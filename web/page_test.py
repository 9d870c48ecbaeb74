"""The web page in headless Chromium, against the programs built natively.

Serves the page's folder on 127.0.0.1, feeds it inputs through the text
area and the file chooser, and compares what it shows and offers for download
with what fdpreserve, fdexplain and fddesign give for the same bytes: the
verdicts, the report's bytes, the messages for a line that is no dependency,
and the 3NF and BCNF proposals; a CSV table's discover step against
fddiscover (the dependencies, keys and renamed columns, the input they make,
a bad row's message). Then the page's habits for people who use
it without a mouse, zoomed in, or in either colour scheme: the keyboard alone
reaches the input, the check, the report and the trace; at 200 % zoom nothing
needs scrolling sideways; the text keeps its contrast in light and in dark.
Writes a screenshot into the build folder. With --long INPUT (more than
5,000 dependencies, a few lost), checks the page's shorter listing of a long
input and a trace in it; with --timing INPUT, reports the time from choosing
INPUT to the staged verdict in the page against the native fdpreserve
(measured, not asserted), and the time from choosing a CSV table to its
discovered dependencies.

Runs under Debian's /usr/bin/python3, whose python3-selenium it imports.
usage: page_test.py PAGE_DIR PROGRAMS_DIR EXAMPLES_DIR OUT_DIR [--long INPUT] [--timing INPUT]
"""
import base64
import functools
import http.server
import json
import os
import pathlib
import shutil
import re
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

PAGE, PROGRAMS, EXAMPLES, OUT = (pathlib.Path(p).resolve() for p in sys.argv[1:5])
OPTIONS = {option: pathlib.Path(value).resolve()
           for option, value in zip(sys.argv[5::2], sys.argv[6::2])}
LONG = OPTIONS.get("--long")
TIMING = OPTIONS.get("--timing")

# Inputs of our own beside the examples: bytes that only a reader taking
# them as they are handles as the programs do.
AWKWARD = {
    # Latin-1 names, CR LF line ends, a NUL inside a component line.
    "awkward-latin1.txt": b"n\xe9v,v\xe1ros\r\nv\xe1ros,ir\xe1ny\x00sz\xe1m\r\n\r\n"
    b"n\xe9v->v\xe1ros\r\nv\xe1ros->ir\xe1ny\xf6\r\nn\xe9v->ir\xe1ny\r\n",
    # A line of the dependency block that is no dependency.
    "malformed.txt": b"A,B\nB,C\n\nA->B\nA=>C\n",
    # UTF-8 names, one only dependencies use, an empty right-hand side.
    "utf8-names.txt": "név,város\nváros,ország\n\nnév->ország\nút->\n".encode(),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def run(program, *args, cwd=None):
    return subprocess.run([str(PROGRAMS / program), *map(str, args)], capture_output=True, cwd=cwd)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(folder=PAGE):
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # The console's messages, for the check that no input gives a script error.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                 "--window-size=1200,1600", "--no-first-run", "--disable-extensions"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def result_state(driver):
    return driver.execute_script(
        "const r = document.getElementById('result');"
        "return {staged: r.dataset.staged || null, textbook: r.dataset.textbook || null,"
        " error: r.dataset.error || null, done: r.dataset.done || null,"
        " elapsed: r.dataset.elapsedStaged || null};")


def wait_for(driver, what, seconds=120):
    return WebDriverWait(driver, seconds, poll_frequency=0.05).until(
        lambda d: (lambda s: s if what(s) else None)(result_state(d)))


def link_bytes(driver, link_id):
    """The bytes behind a download link, read from its blob in the page."""
    encoded = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "const a = document.getElementById(arguments[0]);"
        "if (!a.href) { done(null); return; }"
        "fetch(a.href).then(r => r.arrayBuffer()).then(b => {"
        "  const u = new Uint8Array(b); let s = '';"
        "  for (let i = 0; i < u.length; i += 32768) s += String.fromCharCode(...u.subarray(i, i + 32768));"
        "  done([btoa(s), a.download]); });", link_id)
    return (base64.b64decode(encoded[0]), encoded[1]) if encoded else (None, None)


def choose(driver, path):
    chooser = driver.find_element(By.ID, "file")
    # The same file chosen twice fires no change event: clear it first; and
    # drop the previous input's state, so that no wait can mistake it for this one's.
    driver.execute_script("arguments[0].value = '';"
                          "for (const id of ['result', 'table']) {"
                          "  const r = document.getElementById(id);"
                          "  for (const k of Object.keys(r.dataset)) delete r.dataset[k]; }", chooser)
    chooser.send_keys(str(path))


def explained(path):
    """fdexplain's object for the input in its JSON document."""
    return json.loads(run("fdexplain", "--json", path).stdout)["files"][0]


def lost_lines(file):
    """The lines of the dependencies lost in one sense or both, in fdexplain's object."""
    return [d["line"] for d in file["dependencies"] if "not preserved" in (d["staged"], d["textbook"])]


def verdicts_of(file):
    """fdexplain's verdicts in its object, or its message for an input it cannot read."""
    return file.get("staged"), file.get("textbook"), file.get("error")


def expected_verdicts(path):
    return verdicts_of(explained(path))


def compare_file(driver, path, scratch):
    name = path.name
    choose(driver, path)
    state = wait_for(driver, lambda s: s["done"] or s["error"])
    file = explained(path)
    staged, textbook, error = verdicts_of(file)
    native_report = scratch / (name + ".report")
    # Run where the input is, so that its messages name it as the page does.
    fdpreserve = run("fdpreserve", name, native_report, cwd=path.parent)
    if error is not None:
        # The message the programs give after their own name.
        told = fdpreserve.stderr.decode("utf-8", "replace").strip()
        check(fdpreserve.returncode == 1 and told == "fdpreserve: " + state["error"],
              f"{name}: page says {state['error']!r}, fdpreserve {told!r}")
        check(state["staged"] is None, f"{name}: a verdict despite the error")
        return
    check(state["error"] is None, f"{name}: page failed: {state['error']}")
    check((state["staged"], state["textbook"]) == (staged, textbook),
          f"{name}: page says {state['staged']}/{state['textbook']}, fdexplain {staged}/{textbook}")
    report, report_name = link_bytes(driver, "report")
    check(report == native_report.read_bytes(), f"{name}: the report's bytes differ from fdpreserve's")
    check(report_name == path.stem + ".report", f"{name}: report offered as {report_name!r}")
    lost = driver.execute_script(
        "return [...document.querySelectorAll('#dependencies tr.lost')].map(e => Number(e.dataset.line));")
    lost_native = lost_lines(file)
    check(lost == lost_native, f"{name}: lost lines {lost}, fdexplain {lost_native}")
    check(driver.execute_script("return document.getElementById('picture') instanceof SVGSVGElement"
                                " && (document.getElementById('picture').childElementCount > 0"
                                " || document.querySelector('#matrix table') !== null)"),
          f"{name}: no picture")
    for kind in ("3nf", "bcnf"):
        proposal, proposal_name = link_bytes(driver, "proposal-" + kind)
        native = scratch / f"{name}.{kind}"
        made = run("fddesign", "--propose", kind, path, native)
        if made.returncode != 0:
            check(proposal is None, f"{name}: a {kind} proposal that fddesign refuses")
            continue
        check(proposal == native.read_bytes(), f"{name}: the {kind} proposal differs from fddesign's")
        check(proposal_name == f"{path.stem}-{kind}.txt", f"{name}: {kind} offered as {proposal_name!r}")
    if len(file["dependencies"]) <= 5000:
        compare_proposals(driver, path, scratch)
    console_errors(driver, name)


def compare_text(driver, path):
    """The text area: its UTF-8 bytes are the input, as in a saved file."""
    driver.execute_script("document.getElementById('input').value = arguments[0];",
                          path.read_text(encoding="utf-8"))
    driver.find_element(By.ID, "input").click()
    driver.find_element(By.ID, "check").click()
    state = wait_for(driver, lambda s: s["done"] or s["error"])
    staged, textbook, _ = expected_verdicts(path)
    check((state["staged"], state["textbook"]) == (staged, textbook),
          f"{path.name} pasted: page says {state['staged']}/{state['textbook']}, fdexplain {staged}/{textbook}")


def compare_trace(driver, path):
    """The trace the page shows is fdexplain's, stage by stage."""
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    line = driver.execute_script("return document.getElementById('trace-line').value")
    driver.find_element(By.ID, "trace-show").click()
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#trace > ol"))
    stages = driver.execute_script("return document.querySelectorAll('#trace > ol > li').length")
    document = json.loads(run("fdexplain", "--json", "--trace", line, path).stdout)
    check(stages == len(document["files"][0]["trace"]["stages"]),
          f"{path.name}: trace of line {line} shows {stages} stages")


def console_errors(driver, what):
    """No script error in the console (the page's or a worker's) since the last look."""
    errors = [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    check(not errors, f"{what}: console errors {errors}")


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)


def paste(driver, text):
    """Checks `text` through the text area, as a student pasting it would."""
    driver.execute_script("document.getElementById('input').value = arguments[0];"
                          "const r = document.getElementById('result');"
                          "for (const k of Object.keys(r.dataset)) delete r.dataset[k];", text)
    driver.find_element(By.ID, "check").click()
    return wait_for(driver, lambda s: s["done"] or s["error"])


def compare_proposals(driver, path, scratch):
    """Each proposal on the page: fdpreserve's verdict on it as announced, its
    components with fddesign's keys and forms, and the dependencies that the
    textbook test loses on it."""
    for kind in ("3nf", "bcnf"):
        native = scratch / f"{path.name}.{kind}"
        if not native.exists():
            continue
        verdict = driver.execute_script(
            "const p = document.querySelector('#proposal-' + arguments[0] + '-body .proposal-verdict span');"
            "return p && p.textContent;", kind)
        run("fdpreserve", native, scratch / "proposal.report")
        expected = "not preserved" if (scratch / "proposal.report").read_bytes().endswith(
            b"nem f\xfcgg\xf6seg\xf6rz\xf6\n") else "preserved"
        check(verdict == expected,
              f"{path.name}: the {kind} proposal announced {verdict!r}, fdpreserve says {expected!r}")
        analysed = json.loads(run("fddesign", "--json", native).stdout)["files"][0]
        shown = driver.execute_script(
            "return [...document.querySelectorAll('#proposal-' + arguments[0] + '-body tbody tr')]"
            ".map(r => [...r.cells].map(c => c.textContent));", kind)
        forms = [c["normalForm"] for c in analysed["components"]]
        check([row[3].split(",")[0].split(":")[0] for row in shown] == forms,
              f"{path.name}: the {kind} proposal's forms {shown}, fddesign {forms}")
        lost = driver.execute_script(
            "return [...document.querySelectorAll('#proposal-' + arguments[0] + '-body .proposal-lost li')].length",
            kind)
        textbook_lost = [d for d in explained(native)["dependencies"] if d["textbook"] == "not preserved"]
        check(lost == len(textbook_lost),
              f"{path.name}: the {kind} proposal lists {lost} lost dependencies, fdexplain {len(textbook_lost)}")


def proposal_checked_again(driver, path):
    """The button that puts a proposal into the input: the page's verdict on
    it is the one it announced."""
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    for kind in ("3nf", "bcnf"):
        announced = driver.execute_script(
            "const p = document.querySelector('#proposal-' + arguments[0] + '-body .proposal-verdict span');"
            "return p && p.textContent;", kind)
        if announced is None:
            continue
        driver.execute_script("const r = document.getElementById('result');"
                              "for (const k of Object.keys(r.dataset)) delete r.dataset[k];")
        driver.find_element(By.ID, f"proposal-{kind}-try").click()
        state = wait_for(driver, lambda s: s["done"] or s["error"])
        check(state["staged"] == announced,
              f"{path.name}: the {kind} proposal, checked again, gives {state['staged']}, announced {announced}")
        choose(driver, path)
        wait_for(driver, lambda s: s["done"])


def narrow(driver):
    """At 320, 360 and 400 px, with a name of 5,000 characters: the page does
    not scroll sideways, and the verdicts are whole within the window."""
    long_name = "n" * 5000
    text = f"{long_name},B\nB,C\n\n{long_name}->B\nB->C\n{long_name}->C\n"
    try:
        for width in (320, 360, 400):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": 800, "deviceScaleFactor": 1, "mobile": True})
            for source in ("text", "example"):
                if source == "text":
                    state = paste(driver, text)
                else:
                    state = paste(driver, (EXAMPLES / "lectures.txt").read_text())
                check(state["done"], f"{width} px: no verdict: {state}")
                view, scrolled = driver.execute_script(
                    "const d = document.documentElement; return [d.clientWidth, d.scrollWidth]")
                check(scrolled <= view, f"{width} px, {source}: {scrolled} px of page in {view} px of window")
                for element_id in ("staged-verdict", "textbook-verdict"):
                    left, right = driver.execute_script(
                        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                        "return [r.left, r.right];", element_id)
                    check(0 <= left < right <= view,
                          f"{width} px, {source}: #{element_id} at {left}..{right} of {view}")
            if width == 320:
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": 1000, "deviceScaleFactor": 1, "mobile": True})
                driver.execute_script("document.getElementById('result-title').scrollIntoView()")
                driver.save_screenshot(str(OUT / "page-narrow.png"))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def undecided(driver):
    """A component of 70 names, which fddesign leaves undecided: no script
    error, and "undecided" with fddesign's reason where its keys and form go."""
    names = [f"a{i}" for i in range(70)]
    text = ",".join(names) + "\n\n" + "a0->a1\n"
    state = paste(driver, text)
    WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#design-components tbody tr"))
    check(state["error"] is None, f"70 names: {state['error']}")
    cells = driver.execute_script(
        "return [...document.querySelectorAll('#design-components tbody tr')[0].cells].map(c => c.textContent)")
    check(cells[2] == "undecided" and cells[3] == "undecided: it has more than 64 names",
          f"70 names: the component shows {cells}")
    console_errors(driver, "70 names")


def differing(driver, path):
    """Verdicts that differ: the sentence under them, and the textbook trace,
    whose Z ends without the names fdexplain calls missing."""
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    file = explained(path)
    line = file["difference"]["line"]
    sentence = text_of(driver, "differ")
    check(driver.find_element(By.ID, "differ").is_displayed()
          and f"because of line {line} ({file['difference']['text']})" in sentence
          and "the textbook test" in sentence, f"{path.name}: the sentence is {sentence!r}")
    check(driver.execute_script("return document.getElementById('trace-line').value") == str(line),
          f"{path.name}: the trace choice is not on line {line}")
    driver.find_element(By.ID, "textbook-show").click()
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#trace .textbook"))
    last = driver.execute_script("const p = document.querySelectorAll('#trace > p'); return p[p.length - 1].textContent")
    dependency = next(d for d in file["dependencies"] if d["line"] == line)
    missing = "{" + ", ".join(dependency["textbookMissing"]) + "}"
    check(f"it stops without {missing}" in last, f"{path.name}: the textbook trace ends {last!r}")
    driver.find_element(By.ID, "trace-show").click()
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#trace .terms"))
    terms = driver.execute_script("return [...document.querySelectorAll('#trace .terms dt')].map(e => e.textContent)")
    check({"slice", "image", "stage", "step"} <= set(terms), f"{path.name}: the staged trace explains {terms}")
    numbered = driver.execute_script(
        "return getComputedStyle(document.querySelector('#trace ol')).listStyleType")
    check(numbered == "none", f"{path.name}: the staged trace's steps are numbered twice ({numbered})")
    console_errors(driver, path.name)


def picture(driver, path):
    """The picture: each dependency connected to all its left names and all
    its right names; a row selected in the table picks it out in the picture,
    and a node selected in the picture its row."""
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    for d in explained(path)["dependencies"]:
        ends = driver.execute_script(
            "const g = document.querySelector('#picture .dep[data-line=\"' + arguments[0] + '\"]');"
            "return g && [[...g.querySelectorAll('.from')].map(e => e.dataset.name),"
            " [...g.querySelectorAll('.to')].map(e => e.dataset.name)];", d["line"])
        check(ends is not None and sorted(ends[0]) == sorted(set(d["left"]))
              and sorted(ends[1]) == sorted(set(d["right"])),
              f"{path.name}: line {d['line']} drawn from {ends and ends[0]} to {ends and ends[1]}")
    driver.find_element(By.ID, "picture").screenshot(str(OUT / "page-picture.png"))
    two = next(d for d in explained(path)["dependencies"] if len(d["left"]) == 2)
    driver.find_element(By.CSS_SELECTOR, f"#dependencies tr[data-line='{two['line']}']").click()
    picked = driver.execute_script(
        "return [...document.querySelectorAll('#picture .dep.selected')].map(g => Number(g.dataset.line))")
    check(picked == [two["line"]], f"{path.name}: row {two['line']} selected picks out {picked}")
    other = next(d for d in explained(path)["dependencies"] if d["line"] != two["line"])
    driver.execute_script(
        "document.querySelector('#picture .dep[data-line=\"' + arguments[0] + '\"]')"
        ".dispatchEvent(new MouseEvent('click', {bubbles: true}))", other["line"])
    rows = driver.execute_script(
        "return [...document.querySelectorAll('#dependencies tr.selected')].map(r => Number(r.dataset.line))")
    check(rows == [other["line"]], f"{path.name}: node {other['line']} selected picks out rows {rows}")
    lossless = json.loads(run("fddesign", "--json", path).stdout)["files"][0]["lossless"]
    shown = driver.execute_script("return document.getElementById('tableau').dataset.lossless")
    check(shown == ("yes" if lossless else "no"), f"{path.name}: the tableau says {shown}, fddesign {lossless}")
    console_errors(driver, path.name)


def closure_of(file, start):
    """closure(start) under fdexplain's list of dependencies, and the number
    of distinct left sides that fire on the way."""
    reached = set(start)
    fired = set()
    grew = True
    while grew:
        grew = False
        for d in file["dependencies"]:
            if set(d["left"]) <= reached and not set(d["right"]) <= reached:
                reached |= set(d["right"])
                fired.add(tuple(sorted(set(d["left"]))))
                grew = True
    return sorted(reached), len(fired)


def closure_calculator(driver, path):
    """The calculator on a textbook case: the closure and its steps as the
    dependencies give them, and whether the names are a key as fddesign's
    list of keys says; a name that is not in U gets a message."""
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    file = explained(path)
    design = json.loads(run("fddesign", "--json", path).stdout)["files"][0]
    check(design["keysComplete"], f"{path.name}: not every key of U is known")
    keys = [sorted(k) for k in design["keys"]]
    names = sorted(design["attributes"])
    for start in [names[:1], keys[0], names, keys[0][:1] + ["no such name"]]:
        typed = ",".join(start)
        box = driver.find_element(By.ID, "closure-names")
        box.clear()
        box.send_keys(typed + Keys.ENTER)
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(
            "return document.getElementById('closure').dataset.closure !== undefined"))
        shown = json.loads(driver.execute_script("return document.getElementById('closure').dataset.closure"))
        if "no such name" in start:
            check(shown is None and "no such name" in text_of(driver, "closure"),
                  f"{path.name}: closure of {typed!r}: {text_of(driver, 'closure')!r}")
        else:
            expected, fired = closure_of(file, start)
            check(sorted(shown) == expected, f"{path.name}: closure of {typed!r}: page {shown}, expected {expected}")
            steps = driver.execute_script("return document.querySelectorAll('#closure li').length")
            check(steps == fired, f"{path.name}: {steps} steps for {typed!r}, {fired} left sides fire")
            key = driver.execute_script("return document.getElementById('closure').dataset.key")
            called = "key" if sorted(start) in keys else "superkey" if len(expected) == len(names) else "no"
            check(key == called, f"{path.name}: {typed!r} called {key}, not {called}")
        driver.execute_script("delete document.getElementById('closure').dataset.closure")


def example_choice(driver):
    """The "try an example" choice: each example, checked as fdexplain checks it."""
    options = driver.execute_script(
        "return [...document.getElementById('example').options].map(o => o.value).filter(v => v)")
    check(sorted(options) == sorted(p.name for p in EXAMPLES.glob("*.txt")), f"the examples offered: {options}")
    for name in options[:2]:
        driver.execute_script("const r = document.getElementById('result');"
                              "for (const k of Object.keys(r.dataset)) delete r.dataset[k];")
        Select(driver.find_element(By.ID, "example")).select_by_value(name)
        state = wait_for(driver, lambda s: s["done"] or s["error"])
        staged, textbook, _ = expected_verdicts(EXAMPLES / name)
        check((state["staged"], state["textbook"]) == (staged, textbook),
              f"example {name}: page says {state['staged']}/{state['textbook']}, fdexplain {staged}/{textbook}")


# Mistyped inputs, each warned about by fdexplain.
MISTYPED = [
    "student,course\nteacher\n\nstudent -> teacher\n",   # blanks around the arrow
    "A,B\nB,C\nA->B\nB->C\n",                             # the empty line forgotten
    "A,B\nB,C\n\nA-B\n",                                  # "-" without ">"
]


def warnings_shown(driver, scratch):
    """The warnings of a mistyped input: fdexplain's, above the verdicts, with
    each line marked under the input (its number and text) and a note beside
    the verdicts; an ordinary input gets none of these."""
    for number, text in enumerate(MISTYPED):
        path = scratch / f"mistyped-{number}.txt"
        path.write_text(text)
        native = [(w["line"], w["kind"]) for w in explained(path).get("warnings", [])]
        state = paste(driver, text)
        check(native and state["done"], f"mistyped {text!r}: fdexplain warns {native}, page {state}")
        shown = driver.execute_script(
            "return [...document.querySelectorAll('#warning-list li')].map(e => [Number(e.dataset.line), e.dataset.kind])")
        check([tuple(w) for w in shown] == native, f"mistyped {text!r}: page warns {shown}, fdexplain {native}")
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "marked").is_displayed())
        marked = driver.execute_script(
            "return [...document.querySelectorAll('#marked-lines li')].map(e => [Number(e.dataset.line), e.textContent])")
        lines = text.split("\n")
        for line, _ in native:
            found = [m for m in marked if m[0] == line]
            check(found and (lines[line - 1] or "(an empty line)") in found[0][1],
                  f"mistyped {text!r}: line {line} marked as {found}")
        notes = driver.execute_script(
            "return [...document.querySelectorAll('.verdict-warned')].filter(e => !e.hidden).length")
        check(notes == 2, f"mistyped {text!r}: {notes} verdicts say they were reached despite warnings")
    paste(driver, (EXAMPLES / "lectures.txt").read_text())
    check(not driver.find_element(By.ID, "warnings").is_displayed()
          and not driver.find_element(By.ID, "marked").is_displayed(), "lectures.txt: warnings shown")
    console_errors(driver, "mistyped inputs")


def hostile_names(driver):
    """Names that look like markup stay text: in the table, the picture, the
    design, the proposals and the calculator; no element is made of them."""
    evil = '<img src=x onerror="document.title=1">'
    text = f"{evil},B\nB,&amp;\n\n{evil}->B\nB->&amp;\n{evil}->&amp;\n"
    state = paste(driver, text)
    check(state["done"], f"hostile names: {state}")
    box = driver.find_element(By.ID, "closure-names")
    box.clear()
    box.send_keys(evil + Keys.ENTER)
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return document.getElementById('closure').dataset.closure !== undefined"))
    made, title, shown = driver.execute_script(
        "return [document.querySelectorAll('img').length, document.title,"
        " ['dependencies', 'picture', 'design', 'proposals', 'closure'].map("
        "   id => document.getElementById(id).textContent.includes(arguments[0]))];", evil)
    check(made == 0 and title != "1" and all(shown), f"hostile names: {made} img, title {title!r}, shown {shown}")
    console_errors(driver, "hostile names")


def from_disk(driver):
    """index.html opened from the disk: the sentence that says how to serve it."""
    page = driver.current_url
    try:
        driver.get((PAGE / "index.html").as_uri())
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "served-note").is_displayed())
        check("python3 -m http.server" in text_of(driver, "served-note"), "file://: no sentence")
    except TimeoutException:
        check(False, "file://: the page says nothing of how to serve it")
    finally:
        driver.get_log("browser")
        driver.get(page)


def tab_to(driver, element_id, presses=30):
    """Presses Tab until the element has focus; whether it got there."""
    for _ in range(presses):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        if driver.execute_script("return document.activeElement.id") == element_id:
            return True
    return False


def keyboard_only(driver, path):
    """Tab, typing and Enter alone: no click, no focus() by script."""
    driver.get(driver.current_url)
    if not tab_to(driver, "input"):
        check(False, "the text area is not reached by Tab from the top of the page")
        return
    text = path.read_text(encoding="utf-8")
    driver.switch_to.active_element.send_keys(text)
    check(driver.execute_script("return document.getElementById('input').value") == text,
          "what was typed is not what the text area holds")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    try:
        state = wait_for(driver, lambda s: s["done"] or s["error"])
    except TimeoutException:
        check(False, "Ctrl+Enter in the text area gives no verdict")
        return
    staged, textbook, _ = expected_verdicts(path)
    check((state["staged"], state["textbook"]) == (staged, textbook),
          f"{path.name} typed: page says {state['staged']}/{state['textbook']}, fdexplain {staged}/{textbook}")
    check(tab_to(driver, "report"), "the report link is not reached by Tab")
    if not tab_to(driver, "trace-show"):
        check(False, "the trace button is not reached by Tab")
        return
    # Whoever moves by the keyboard must see where it is.
    check(driver.execute_script("return getComputedStyle(document.activeElement).outlineStyle") != "none",
          "the focused trace button shows no outline")
    ActionChains(driver).send_keys(Keys.ENTER).perform()
    try:
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#trace > ol"))
    except TimeoutException:
        check(False, "Enter on the trace button shows no trace")


def zoomed(driver, path):
    """200 % zoom: the layout viewport half as wide, twice the device pixels."""
    width, height = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width // 2, "height": height // 2, "deviceScaleFactor": 2, "mobile": False})
    try:
        choose(driver, path)
        wait_for(driver, lambda s: s["done"])
        inner, view, scrolled = driver.execute_script(
            "const d = document.documentElement; return [window.innerWidth, d.clientWidth, d.scrollWidth]")
        # Else the emulation did not take and the rest proves nothing.
        check(inner == width // 2, f"zoomed: the window is {inner} px wide, not {width // 2}")
        # The width beside the vertical scroll bar, which the window's own width includes.
        check(scrolled <= view, f"zoomed: {scrolled} px of page in {view} px of window")
        for element_id in ("staged-verdict", "report"):
            element = driver.find_element(By.ID, element_id)
            left, right = driver.execute_script(
                "const r = arguments[0].getBoundingClientRect(); return [r.left, r.right];", element)
            check(element.is_displayed() and 0 <= left < right <= view,
                  f"zoomed: #{element_id} not shown within the window ({left}..{right} of {view})")
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def luminance(colour):
    """Relative luminance, as WCAG defines it, of 'rgb(r, g, b)'."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(float(c)) for c in re.findall(r"[\d.]+", colour)[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(foreground, background):
    lighter, darker = sorted((luminance(foreground), luminance(background)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


# Text that must stay readable in both schemes: (what, selector, pseudo-element).
READABLE = [
    ("body text", "body", None),
    ("the 'not preserved' verdict", ".not-preserved", None),
    ("a lost row's text", "tr.lost td", None),
    ("a lost row's mark", "tr.lost td", "::before"),
]


def colour_schemes(driver, path):
    choose(driver, path)
    wait_for(driver, lambda s: s["done"])
    try:
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            for what, selector, pseudo in READABLE:
                # The text's colour, and the first background behind it that is not transparent.
                found = driver.execute_script(
                    "const e = document.querySelector(arguments[0]);"
                    "if (!e) return null;"
                    "let b = e;"
                    "while (b && /^rgba\\(.*, 0\\)$/.test(getComputedStyle(b).backgroundColor)) b = b.parentElement;"
                    "return [getComputedStyle(e, arguments[1]).color, b && getComputedStyle(b).backgroundColor];",
                    selector, pseudo)
                if not found or not found[1]:
                    check(False, f"{scheme}: no {what} ({selector}) on a background")
                    continue
                ratio = contrast(*found)
                check(ratio >= 4.5, f"{scheme}: {what} {found[0]} on {found[1]}: contrast {ratio:.2f} below 4.5")
            back = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
            # Middle grey's luminance is 0.18: the dark scheme's background below it, the light one's above.
            check((luminance(back) < 0.18) == (scheme == "dark"), f"{scheme}: the page's background is {back}")
    finally:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def library_not_loaded(driver, scratch):
    """A library the browser cannot load (here a damaged .wasm, as a browser
    without WebAssembly exception handling would find it) gives a message,
    not a page busy for ever."""
    folder = scratch / "damaged"
    shutil.copytree(PAGE, folder)
    (folder / "fdweb.wasm").write_bytes((PAGE / "fdweb.wasm").read_bytes()[:1000])
    server = serve(folder)
    page = driver.current_url
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        choose(driver, EXAMPLES / "lectures.txt")
        state = wait_for(driver, lambda s: s["staged"] or s["error"], seconds=60)
        check(state["staged"] is None and "cannot run the check" in (state["error"] or ""),
              f"a damaged library: {state}")
    finally:
        server.shutdown()
        driver.get(page)


def compare_long(driver, path, scratch):
    """A long input: the table lists its lost dependencies only, each as
    fdexplain has it, and a trace of one comes as fdexplain gives it."""
    document = explained(path)
    lost = lost_lines(document)
    check(len(document["dependencies"]) > 5000 and 0 < len(lost) <= 1000,
          f"{path.name}: not a long input with a few lost dependencies")
    compare_file(driver, path, scratch)
    rows = driver.execute_script("return document.querySelectorAll('#dependencies tbody tr').length")
    check(rows == len(lost), f"{path.name}: {rows} rows for {len(lost)} lost dependencies")
    compare_trace(driver, path)


def timing(driver, path):
    native = []
    for _ in range(5):
        start = time.perf_counter()
        run("fdpreserve", path, "/dev/null")
        native.append(time.perf_counter() - start)
    page = []
    for _ in range(3):
        driver.get(driver.current_url)
        choose(driver, path)
        state = wait_for(driver, lambda s: s["staged"] or s["error"], seconds=300)
        page.append(int(state["elapsed"]) / 1000)
    native.sort()
    page.sort()
    print(f"time to the staged verdict on {path.name}: page {page[len(page) // 2]:.2f} s "
          f"(runs {', '.join(f'{t:.2f}' for t in page)}), native fdpreserve "
          f"{native[len(native) // 2]:.2f} s (median of 5)", flush=True)


# A small table: a header name with a comma and one with a dash (both
# renamed), a column that determines another, and two rows equal but for one
# column.
TABLE = (b'zip,city,street,"no,te",a-b\n'
         b"1011,Budapest,F\xc5\x91,1,x\n1011,Budapest,\xc3\x9at,2,x\n1012,Budapest,F\xc5\x91,3,y\n"
         b"2000,Szentendre,F\xc5\x91,4,y\n2000,Szentendre,\xc3\x9at,5,z\n2000,Szentendre,\xc3\x9at,6,z\n")


def table_state(driver):
    return driver.execute_script("return {...document.getElementById('table').dataset}")


def wait_table(driver, key, seconds=60):
    return WebDriverWait(driver, seconds, poll_frequency=0.02).until(
        lambda d: (lambda s: s if key in s or "error" in s else None)(table_state(d)))


def discovered_in_page(driver, path, native_args, what, offered_as=None):
    """Presses Discover on the table read, and compares the step with what
    fddiscover gives for the same bytes and options: the dependencies
    listed, the keys, the columns renamed, the input offered and checked."""
    driver.find_element(By.ID, "discover").click()
    state = wait_table(driver, "discovered")
    check("error" not in state, f"{what}: discovery failed: {state}")
    found = json.loads(run("fddiscover", "--json", "--keys", *native_args, path.name, cwd=path.parent).stdout)
    listed = text_of(driver, "discovered-dependencies").split("\n")
    expected = [",".join(d["left"]) + "->" + d["right"][0] for d in found["dependencies"]]
    check(listed == expected and state["discovered"] == str(len(expected)),
          f"{what}: page lists {listed}, fddiscover {expected}")
    keys = text_of(driver, "discovered-keys")
    for key in found["keys"]:
        check("{" + ", ".join(key) + "}" in keys, f"{what}: key {key} not in {keys!r}")
    renamed = driver.execute_script(
        "return [...document.querySelectorAll('#discovered-renamed li')].map(e => e.textContent)")
    check(len(renamed) == len(found["renamed"])
          and all(f'"{r["from"]}" is written as "{r["to"]}"' in said for r, said in zip(found["renamed"], renamed)),
          f"{what}: page renames {renamed}, fddiscover {found['renamed']}")
    native = run("fddiscover", *native_args, path.name, cwd=path.parent).stdout
    offered, offered_name = link_bytes(driver, "discovered-input")
    check(offered == native and offered_name == (offered_as or path.stem + ".txt"),
          f"{what}: the discovered input offered as {offered_name!r} differs from fddiscover's")
    result = wait_for(driver, lambda s: s["done"] or s["error"])
    try:
        text = native.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    if text is not None:
        check(driver.execute_script("return document.getElementById('input').value") == text,
              f"{what}: the text area does not hold the discovered input")
    else:
        # Bytes the text area cannot hold are checked as a file: the report holds them.
        report, _ = link_bytes(driver, "report")
        check(report is not None and report.startswith(native), f"{what}: the input checked is not the one discovered")
    (path.parent / "discovered.txt").write_bytes(native)
    staged, textbook, _ = expected_verdicts(path.parent / "discovered.txt")
    check((result["staged"], result["textbook"]) == (staged, textbook),
          f"{what}: the discovered input checked {result['staged']}/{result['textbook']}, fdexplain {staged}/{textbook}")
    return found


def discover_step(driver, scratch):
    """A CSV file chosen and a CSV text pasted go through the discover step,
    each with fddiscover's answer; a row with the wrong number of fields gets
    fddiscover's message, or is left out with a warning when so chosen."""
    path = scratch / "towns.csv"
    path.write_bytes(TABLE)
    choose(driver, path)
    state = wait_table(driver, "rows")
    check(state.get("rows") == "6" and state.get("columns") == "5", f"towns.csv read as {state}")
    found = discovered_in_page(driver, path, [], "towns.csv")
    check(found["renamed"] and found["dependencies"], f"towns.csv: nothing to compare in {found}")
    # Latin-1 names and CR LF: an input that is no UTF-8.
    latin = scratch / "latin.csv"
    latin.write_bytes(b"n\xe9v,v\xe1ros\r\nA,B\r\nC,B\r\n")
    choose(driver, latin)
    wait_table(driver, "rows")
    discovered_in_page(driver, latin, [], "latin.csv")
    # The same table pasted with semicolons: the separator is guessed.
    semicolons = scratch / "pasted.csv"
    semicolons.write_bytes(TABLE.replace(b",", b";").replace(b'"no;te"', b'"no,te"'))
    driver.execute_script("document.getElementById('input').value = arguments[0];",
                          semicolons.read_text(encoding="utf-8"))
    driver.find_element(By.ID, "csv-text").click()
    check(text_of(driver, "check-label") == "Read the text as a table", "ticked: the button still checks the text")
    driver.find_element(By.ID, "check").click()
    wait_table(driver, "rows")
    separator = driver.execute_script("return document.getElementById('table-separator').value")
    check(separator == ";", f"pasted table: the separator guessed is {separator!r}")
    discovered_in_page(driver, semicolons, ["--separator", ";"], "pasted table", "table.txt")
    check(not driver.find_element(By.ID, "csv-text").is_selected(), "the discovered input is still taken as a table")

    bad = scratch / "bad.csv"
    bad.write_bytes(b"a,b,c\n1,2,3\n4,5\n6,7,8\n6,9,8\n")
    choose(driver, bad)
    state = wait_table(driver, "rows")
    told = run("fddiscover", bad.name, cwd=scratch)
    message = told.stderr.decode().strip()
    check(told.returncode == 2 and message == "fddiscover: " + state.get("error", ""),
          f"bad.csv: page says {state.get('error')!r}, fddiscover {message!r}")
    check(driver.find_element(By.ID, "table-message").is_displayed(), "bad.csv: the message is not shown")
    driver.find_element(By.ID, "table-skip").click()
    state = wait_table(driver, "rows")
    warned = text_of(driver, "table-warning-list")
    native = run("fddiscover", "--skip-bad-rows", bad.name, cwd=scratch).stderr.decode()
    reason = re.search(r"line 3: warning: (.*) \[bad-row\]", native)
    check(state.get("rows") == "3" and reason and f"line 3: {reason.group(1)}" in warned,
          f"bad.csv left out: {state}, page warns {warned!r}, fddiscover {native!r}")
    discovered_in_page(driver, bad, ["--skip-bad-rows"], "bad.csv with the row left out")
    driver.find_element(By.ID, "table-skip").click()
    wait_table(driver, "error")
    # A table dropped on the input's part of the page is read as one chosen.
    driver.execute_script(
        "for (const k of Object.keys(document.getElementById('table').dataset))"
        "  delete document.getElementById('table').dataset[k];"
        "const carried = new DataTransfer();"
        "carried.items.add(new File(['x,y\\n1,2\\n'], 'dropped.csv'));"
        "document.getElementById('input').dispatchEvent("
        "  new DragEvent('drop', {dataTransfer: carried, bubbles: true, cancelable: true}));")
    state = wait_table(driver, "rows")
    check((state.get("rows"), state.get("columns")) == ("1", "2") and "dropped.csv" in text_of(driver, "table-size"),
          f"a dropped table: {state}, {text_of(driver, 'table-size')!r}")
    console_errors(driver, "the discover step")


def discover_narrow(driver, scratch):
    """The discover step at 320 px: nothing scrolls sideways, the options and
    the button are within the window. Its screenshot goes to doc/."""
    path = scratch / "towns.csv"
    path.write_bytes(TABLE)
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 320, "height": 1400, "deviceScaleFactor": 1, "mobile": True})
        choose(driver, path)
        wait_table(driver, "rows")
        driver.find_element(By.ID, "discover").click()
        wait_table(driver, "discovered")
        wait_for(driver, lambda s: s["done"] or s["error"])
        view, scrolled = driver.execute_script(
            "const d = document.documentElement; return [d.clientWidth, d.scrollWidth]")
        check(scrolled <= view, f"320 px, discover step: {scrolled} px of page in {view} px of window")
        for element_id in ("table-separator", "discover", "discovered-keys"):
            left, right = driver.execute_script(
                "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                "return [r.left, r.right];", element_id)
            check(0 <= left < right <= view, f"320 px: #{element_id} at {left}..{right} of {view}")
        driver.execute_script("document.getElementById('table').scrollIntoView()")
        driver.save_screenshot(str(OUT / "page-discover.png"))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.execute_script("document.getElementById('table').scrollIntoView()")
    driver.save_screenshot(str(OUT / "page-discover-wide.png"))


def discover_timing(driver, scratch):
    """Time from choosing a CSV table to its dependencies shown: an iris-like
    table of 150 rows and one of 5,000 rows and 8 columns, made here."""
    import random
    shapes = {"iris-like.csv": (150, 5, 30), "rows5000.csv": (5000, 8, 400)}
    for name, (rows, columns, values) in shapes.items():
        dice = random.Random(rows)
        lines = [",".join(f"c{k}" for k in range(columns))]
        lines += [",".join(str(dice.randrange(values)) for _ in range(columns)) for _ in range(rows)]
        path = scratch / name
        path.write_text("\n".join(lines) + "\n")
        times = []
        for _ in range(3):
            start = time.perf_counter()
            choose(driver, path)
            read = int(wait_table(driver, "rows")["readElapsed"]) / 1000
            driver.find_element(By.ID, "discover").click()
            state = wait_table(driver, "discovered")
            times.append((time.perf_counter() - start, read + int(state["elapsed"]) / 1000))
            wait_for(driver, lambda s: s["done"] or s["error"])
        times.sort()
        whole, page = times[1]
        print(f"time from choosing {name} ({rows} rows, {columns} columns) to its {state['discovered']} "
              f"dependencies: {whole:.2f} s with the driver's clicks, {page:.3f} s in the page (reading and "
              f"discovering, median of 3)", flush=True)


def main():
    server = serve()
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        with tempfile.TemporaryDirectory() as folder:
            scratch = pathlib.Path(folder)
            inputs = sorted(EXAMPLES.glob("*.txt"))
            for name, content in AWKWARD.items():
                (scratch / name).write_bytes(content)
                inputs.append(scratch / name)
            for path in inputs:
                compare_file(driver, path, scratch)
            compare_text(driver, EXAMPLES / "lectures.txt")
            compare_trace(driver, EXAMPLES / "staff-department-first.txt")
            if LONG:
                compare_long(driver, LONG, scratch)
            differing(driver, EXAMPLES / "staff-department-first.txt")
            picture(driver, EXAMPLES / "lectures.txt")
            closure_calculator(driver, EXAMPLES / "lectures.txt")
            proposal_checked_again(driver, EXAMPLES / "addresses.txt")
            proposal_checked_again(driver, EXAMPLES / "lectures.txt")
            discover_step(driver, scratch)
            discover_narrow(driver, scratch)
            undecided(driver)
            hostile_names(driver)
            warnings_shown(driver, scratch)
            example_choice(driver)
            narrow(driver)
            from_disk(driver)
            library_not_loaded(driver, scratch)
            keyboard_only(driver, EXAMPLES / "lectures.txt")
            zoomed(driver, EXAMPLES / "lectures.txt")
            colour_schemes(driver, EXAMPLES / "lectures.txt")
            # The screenshot shows a lost dependency and the picture.
            choose(driver, EXAMPLES / "lectures.txt")
            wait_for(driver, lambda s: s["done"])
            driver.set_window_size(1100, 2400)
            driver.save_screenshot(str(OUT / "web.png"))
            driver.find_element(By.ID, "proposals").screenshot(str(OUT / "page-proposals.png"))
            if TIMING:
                timing(driver, TIMING)
                discover_timing(driver, scratch)
    finally:
        driver.quit()
        server.shutdown()
    passed = 0 if failures else 1
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
