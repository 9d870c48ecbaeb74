#!/usr/bin/env python3
"""Prints, for each warehouse input that fdgen wrote, how far its foreign
keys lead: the mean number of tables that a table reaches through the keys
it holds (itself included), and the largest cycle of foreign keys (the
largest strongly connected set of tables).

Usage:
  bench/fk_reach.py FILE...

A component of the warehouse shapes is a table: its own key t<i>_k first,
then the keys t<j>_k of the tables it refers to. The searches of fddesign
and fdexplain that must find what a key reaches follow these figures.
"""

import sys


def table_number(key):
    return int(key[1:-2])  # t<i>_k


def references(path):
    """Each table's number -> the numbers of the tables it refers to."""
    with open(path, encoding="latin-1") as source:
        components = source.read().split("\n\n", 1)[0].splitlines()
    refs = {}
    for line in components:
        names = line.split(",")
        refs[table_number(names[0])] = [table_number(n) for n in names[1:] if n.endswith("_k")]
    return refs


def mean_reach(refs):
    total = 0
    for start in refs:
        seen = {start}
        stack = [start]
        while stack:
            for other in refs[stack.pop()]:
                if other not in seen:
                    seen.add(other)
                    stack.append(other)
        total += len(seen)
    return total / len(refs)


def largest_cycle(refs):
    """Tarjan's strongly connected sets, without recursion."""
    index, low, on_stack, stack = {}, {}, set(), []
    largest = 0
    for root in refs:
        if root in index:
            continue
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        path = [(root, iter(refs[root]))]
        while path:
            table, rest = path[-1]
            other = next(rest, None)
            if other is None:
                path.pop()
                if path:
                    low[path[-1][0]] = min(low[path[-1][0]], low[table])
                if low[table] == index[table]:
                    size = 0
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        size += 1
                        if member == table:
                            break
                    largest = max(largest, size)
            elif other not in index:
                index[other] = low[other] = len(index)
                stack.append(other)
                on_stack.add(other)
                path.append((other, iter(refs[other])))
            elif other in on_stack:
                low[table] = min(low[table], index[other])
    return largest


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[1])
    for path in sys.argv[1:]:
        refs = references(path)
        print(f"{path}: {len(refs)} tables, {mean_reach(refs):.1f} reached on average, "
              f"largest cycle {largest_cycle(refs)}", flush=True)


if __name__ == "__main__":
    main()
