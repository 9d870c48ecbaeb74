#!/usr/bin/env python3
"""Every minimal dependency of a CSV table by the definition, plainly: for
each column, every left side by size and then column order, kept when no two
rows agree on it and differ on the column and no smaller one kept is inside
it. Slow (exponential in the columns, a pass over the rows per left side),
for checking the discovery on real tables of a dozen columns or so.

Prints the lines that `discover_tables --list` prints after its first, in the
same order, so that the two compare with diff:

    diff <(python3 bench/tables/plain_search.py T.csv) \\
         <(build/default/bench/discover_tables --list T.csv | tail -n +2)
"""

import csv
import itertools
import sys


def main():
    with open(sys.argv[1], newline="", encoding="latin-1") as source:
        rows = list(csv.reader(source))[1:]
    columns = len(rows[0]) if rows else 0
    for right in range(columns):
        others = [c for c in range(columns) if c != right]
        kept = []
        for size in range(len(others) + 1):
            for left in itertools.combinations(others, size):
                if any(k <= set(left) for k in kept):
                    continue
                seen = {}
                if all(seen.setdefault(tuple(row[c] for c in left), row[right]) == row[right]
                       for row in rows):
                    kept.append(set(left))
                    print("".join(f"{c} " for c in left) + f"-> {right}")


if __name__ == "__main__":
    main()
