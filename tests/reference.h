// The reference model of the staged check: the procedure followed step by
// step on ordered sets of names, written with the set primitives of `relat`.
// It is slow on purpose (no memo, no early ends beyond the one noted in the
// source) and serves to test the program's own check, which must always
// return the same verdict.
#pragma once

#include "attrs.h"
#include "relat.h"

#include <functional>

// Called after each component step with (stage, step, reached set), and after
// each stage with step == -1.
using referenceTrace = std::function<void(int stage, int step, const attrSet& reached)>;

// The reached set of dependency `d` after the last stage, examined alone, with
// every stage run. `trace`, when given, sees every intermediate reached set.
attrSet referenceReached(const relat& dependencies, const attrs& schema, std::size_t d,
                         const referenceTrace& trace = {});

// The verdict, following the procedure exactly: dependency by dependency,
// each stopping at the first stage after which its right-hand side is reached,
// and the whole check stopping at the first dependency that is not preserved.
bool referenceVerdict(const relat& dependencies, const attrs& schema);

// The textbook test for dependency `d`, X -> Y, followed literally: Z starts
// as X; for each component C in file order, Z gains closure(Z ∩ C) ∩ C, the
// closure taken with repeated passes over every dependency; rounds go on until
// one adds nothing. Returns the final Z: the dependency is preserved in the
// textbook sense exactly when Y lies within it.
attrSet referenceTextbookReached(const relat& dependencies, const attrs& schema, std::size_t d);
