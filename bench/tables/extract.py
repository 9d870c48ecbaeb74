#!/usr/bin/env python3
"""Writes the benchmark's real tables as CSV files, from the Debian packages
that ship them, into the folder given (default: the current one).

Each table comes from an R package's data (read by Rscript) or from an ARFF
file; one whose package or reader is missing is skipped with a note, and the
others are still written. The CSV files hold a header row of the column
names, no column of row names, a factor's label rather than its code, and an
empty field for a missing value (R's NA, ARFF's "?").

    python3 bench/tables/extract.py /tmp/tables
"""

import csv
import pathlib
import shutil
import subprocess
import sys

# file name -> (R package, data set name)
R_TABLES = {
    "iris": ("datasets", "iris"),
    "breast-cancer": ("mlbench", "BreastCancer"),
    "letter": ("mlbench", "LetterRecognition"),
    "shuttle": ("mlbench", "Shuttle"),
    "dna": ("mlbench", "DNA"),
    "diamonds": ("ggplot2", "diamonds"),
    "movielens": ("dslabs", "movielens"),
    "ticdata": ("kernlab", "ticdata"),
}

# file name -> ARFF files, the first that exists is taken
ARFF_TABLES = {
    "supermarket": ["/usr/share/doc/weka/examples/supermarket.arff",
                    "/usr/share/doc/weka/examples/supermarket.arff.gz"],
}

R_WRITER = r"""
args <- commandArgs(trailingOnly = TRUE)
if (!requireNamespace(args[1], quietly = TRUE)) quit(status = 3)
env <- new.env()
data(list = args[2], package = args[1], envir = env)
table <- as.data.frame(get(args[2], envir = env))
write.csv(table, args[3], row.names = FALSE, na = "", fileEncoding = "UTF-8")
"""


def write_r_table(rscript, name, package, data, folder):
    target = folder / f"{name}.csv"
    done = subprocess.run([rscript, "-e", R_WRITER, package, data, str(target)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode == 3:
        return f"skipped {name}: R package {package} is not installed"
    if done.returncode != 0:
        target.unlink(missing_ok=True)
        return f"skipped {name}: {done.stderr.strip().splitlines()[-1:]}"
    return f"wrote {target}"


def arff_fields(line):
    """The fields of an ARFF data line: comma-separated, quoted with ' or "."""
    return next(csv.reader([line], quotechar="'", skipinitialspace=True))


def write_arff_table(name, paths, folder):
    source = next((pathlib.Path(p) for p in paths if pathlib.Path(p).exists()), None)
    if source is None:
        return f"skipped {name}: none of {', '.join(paths)} exists"
    if source.suffix == ".gz":
        import gzip
        text = gzip.open(source, "rt", encoding="latin-1").read()
    else:
        text = source.read_text(encoding="latin-1")
    names, rows, in_data = [], [], False
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("%"):
            continue
        lower = stripped.lower()
        if not in_data and lower.startswith("@attribute"):
            rest = stripped[len("@attribute"):].strip()
            if rest[0] in "'\"":
                names.append(rest[1:rest.index(rest[0], 1)])
            else:
                names.append(rest.split()[0])
        elif not in_data and lower.startswith("@data"):
            in_data = True
        elif in_data:
            rows.append(["" if f == "?" else f for f in arff_fields(stripped)])
    target = folder / f"{name}.csv"
    with open(target, "w", newline="", encoding="latin-1") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(names)
        writer.writerows(rows)
    return f"wrote {target}"


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    folder.mkdir(parents=True, exist_ok=True)
    rscript = shutil.which("Rscript")
    for name, (package, data) in R_TABLES.items():
        if rscript is None:
            print(f"skipped {name}: Rscript is not installed")
        else:
            print(write_r_table(rscript, name, package, data, folder))
    for name, paths in ARFF_TABLES.items():
        print(write_arff_table(name, paths, folder))


if __name__ == "__main__":
    main()
