// relat::isthat, the historic face of the verdict, is declared with the
// dependency list in the model, but the staged search it runs is the check's.
#include "relat.h"
#include "staged.h"

bool relat::isthat(const attrs& schema) const {
  return stagedCheck(deps[0], deps[1], names.size(), componentIds(schema)).preservesAll();
}
