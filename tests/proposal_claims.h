// What a proposal claims, checked against fddesign's own analysis of the file
// it wrote: the analysis of OUTPUT read back as an input (its own minimal
// cover, keys, chase, forms and both preservation tests) must agree with
// every claim, every name of U must stay, a 3NF synthesis must hold a key of
// U, and a proposal not cut by its budget must be what its kind promises.
#pragma once

#include "propose.h"

#include <string>

// The first disagreement found, in words; empty when there is none.
std::string proposalDisagreement(proposalKind kind, const inputFile& input, const proposal& made);
