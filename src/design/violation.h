// The violation shown for a component below BCNF: the dependency a student
// would point at.
#pragma once

#include "forms.h"

#include <span>
#include <vector>

// For each component of `forms` (decided, below BCNF), the violation becomes
// a dependency of the cover that lies within the component and breaks the
// form above the component's, one with the fewest left-hand names, first in
// the cover's order among those; where no dependency of the cover does, the
// violation found keeps its right-hand name and loses every left-hand name it
// does without. Either way the violation is left-reduced: f->g, not c,f->g
// when f alone decides g.
// REQUIRES: `oracle` holds the closures under `cover`; forms[c] is the form
// of components[c], with all its keys.
void showCoverViolations(closureOracle& oracle, std::span<const singleDependency> cover,
                         const std::vector<std::vector<nameId>>& components,
                         std::vector<componentForm>& forms);
