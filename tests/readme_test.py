"""Runs the README's commands as a new user types them, in a fresh copy of
the sources with a home folder of its own.

Usage: readme_test.py SOURCE_DIR WORK_DIR

Every command of the README's `console` blocks (a line that begins with
"$ ") runs in turn, with bash, in the copy: the demo's build, the install
into ~/.local (inside the test's home), each installed program on an
example, `man -l` of each installed page (skipped where `man` is missing).
A command must end with status 0 (fdexplain also with 1, its answer "not
preserved"), and where the README shows what it writes, it must write
exactly that. The copy holds the files that git tracks, and new ones that
it does not ignore, so that a build folder left in the sources counts for
nothing.
"""
import os
import pathlib
import shutil
import subprocess
import sys

PROGRAMS = ("fdpreserve", "fdexplain", "fddesign", "fddiscover")


def copy_sources(source, clone):
    listed = subprocess.run(
        ["git", "-C", str(source), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True,
        check=True,
    ).stdout.split(b"\0")
    for name in filter(None, listed):
        path = source / os.fsdecode(name)
        if path.is_file():
            target = clone / os.fsdecode(name)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, target)


def commands_of(readme):
    """(command, shown output or None) for each "$ " line of a console block."""
    found = []
    in_console = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_console = not in_console and line.strip() == "```console"
            continue
        if not in_console:
            continue
        if line.startswith("$ "):
            found.append([line[2:], None])
        elif found:
            shown = found[-1][1] or ""
            found[-1][1] = shown + line + "\n"
    return [tuple(c) for c in found]


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    work = pathlib.Path(sys.argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    clone = work / "clone"
    home = work / "home"
    clone.mkdir(parents=True)
    home.mkdir()
    copy_sources(source, clone)

    env = {k: v for k, v in os.environ.items() if not k.startswith(("CMAKE_", "CTEST_"))}
    env.update(HOME=str(home), PATH=f"{home}/.local/bin:{env.get('PATH', '/usr/bin:/bin')}",
               MANPAGER="cat", PAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8")
    commands = commands_of(clone / "README.md")
    failures = []
    ran = set()
    for command, shown in commands:
        words = command.split()
        if words[0] == "man" and shutil.which("man") is None:
            print(f"skipped (no man here): {command}")
            continue
        print(f"$ {command}", flush=True)
        result = subprocess.run(["bash", "-c", command], cwd=clone, env=env,
                                capture_output=True)
        out = result.stdout.decode("utf-8", "replace")
        answers = (0, 1) if words[0] == "fdexplain" else (0,)
        if result.returncode not in answers:
            failures.append(f"{command}: status {result.returncode}\n"
                            f"{out}{result.stderr.decode('utf-8', 'replace')}")
        elif shown is not None and out != shown:
            failures.append(f"{command}: wrote\n{out}instead of what the README shows\n{shown}")
        elif words[0] == "man" and not out:
            failures.append(f"{command}: showed nothing")
        ran.add(words[0] if words[0] != "man" else f"man {pathlib.Path(words[-1]).stem}")

    # The tour has to meet each installed program and page, not one left in the build.
    for program in PROGRAMS:
        where = shutil.which(program, path=env["PATH"])
        if program not in ran or where != str(home / ".local/bin" / program):
            failures.append(f"the README runs no installed {program} (found {where})")
        if shutil.which("man") and f"man {program}" not in ran:
            failures.append(f"the README shows no man -l of {program}'s page")
    if not commands:
        failures.append("the README has no console block")
    for failure in failures:
        print(f"readme: {failure}", file=sys.stderr)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
