// fddesign's analysis of one input: the schema's attributes U, a minimal
// cover of the dependency list F, the candidate keys of U, whether the
// components join losslessly (by the chase), and per component its keys and
// highest normal form under F projected onto it.
//
// Each question is a unit of its own: the model (design_model.h), closures
// (oracle.h, single_closure.h), the cover (cover.h), the keys (keys.h), the
// chase (chase.h) and the forms (forms.h); analyse() asks them in turn, each
// on the cover once it is found, and the check for both verdicts.
//
// Names are ids of designModel's table, numbered in order of first
// appearance: the component names first, in file order, then the names that
// only dependencies use.
#pragma once

#include "chase.h"
#include "cover.h"
#include "design_model.h"
#include "forms.h"
#include "input.h"
#include "keys.h"
#include "oracle.h"
#include "progress.h"

#include <cstddef>
#include <vector>

// The whole analysis of one input.
struct designAnalysis {
  std::vector<singleDependency> cover;
  std::size_t coverBudget = 0; // set when the cover may not be minimal
  // When the cover is undecided (F split into single dependencies would hold
  // splitIds ids, more than splitLimit), the cover is empty, the keys of U
  // stop short with none, and the join and every form are undecided.
  std::size_t splitIds = 0;
  std::size_t splitLimit = 0;
  keyList keys;
  losslessJoin join;
  std::vector<componentForm> components;
  bool stagedPreserved = false;   // fdpreserve's verdict
  bool textbookPreserved = false; // fdexplain's textbook verdict
};
designAnalysis analyse(const inputFile& input, const designModel& model, std::size_t maxKeys,
                       const progressObserver& progress = {},
                       std::size_t splitLimit = coverSplitBudget);
