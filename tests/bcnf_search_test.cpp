// The BCNF proposal: textbook schemas whose solved answers are known, and an
// exhaustive search over tiny random schemas, both judged by plain
// definitions on bit masks (closures by passes over the input's lines, forms
// by every subset, the chase of a tableau, the textbook test).
#include "bcnf_search.h"
#include "failure.h"
#include "proposal_claims.h"
#include "propose.h"
#include "random_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using bits = std::uint32_t;

// An input as masks over its names, numbered in order of first appearance
// in the dependency lines and then the component lines, whatever the model
// does; with the definitions, the slow and plain way.
class plainSchema {
public:
  explicit plainSchema(const inputFile& input) {
    const relat& deps = input.dependencies();
    for (std::size_t k = 0; k < deps.dependencyCount(); ++k) {
      lines_.emplace_back(maskOf(deps.leftSide(k)), maskOf(deps.rightSide(k)));
    }
    for (int c = 0; c < input.schema().numberOfAttrs(); ++c) {
      maskOf(input.schema().current(c));
    }
  }

  std::size_t size() const { return ids_.size(); }
  bits all() const { return (bits{1} << ids_.size()) - 1; }
  bits maskOf(const attrSet& names) {
    bits m = 0;
    for (const auto& name : names) {
      m |= bits{1} << ids_.try_emplace(name, ids_.size()).first->second;
    }
    return m;
  }

  bits closure(bits x) const {
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [left, right] : lines_) {
        if ((left & ~x) == 0 && (right & ~x) != 0) {
          x |= right;
          grew = true;
        }
      }
    }
    return x;
  }
  // No X within s with closure(X) ∩ s other than X and s.
  bool bcnf(bits s) const {
    for (bits x = 0; x <= s; ++x) {
      if ((x & ~s) == 0 && x != s) {
        const bits reach = closure(x) & s;
        if (reach != x && reach != s) {
          return false;
        }
      }
    }
    return true;
  }
  // The chase of the tableau, a row per component, until nothing changes.
  bool lossless(const std::vector<bits>& family) const {
    const std::size_t n = size();
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t r = 0; r < family.size(); ++r) {
      std::vector<std::size_t> row(n);
      for (std::size_t col = 0; col < n; ++col) {
        row[col] = (family[r] >> col & 1U) != 0 ? 0 : 1 + r * n + col;
      }
      rows.push_back(row);
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [left, right] : lines_) {
        for (auto& r : rows) {
          for (auto& t : rows) {
            changed = equate(r, t, left, right, rows) || changed;
          }
        }
      }
    }
    return std::any_of(rows.begin(), rows.end(), [](const auto& row) {
      return std::all_of(row.begin(), row.end(), [](std::size_t v) { return v == 0; });
    });
  }
  // How many input lines the textbook test loses on the family.
  std::size_t lost(const std::vector<bits>& family) const {
    std::size_t count = 0;
    for (const auto& [left, right] : lines_) {
      bits z = left;
      for (bool grew = true; grew;) {
        grew = false;
        for (const bits c : family) {
          const bits more = closure(z & c) & c & ~z;
          grew = grew || more != 0;
          z |= more;
        }
      }
      count += (right & ~z) != 0 ? 1 : 0;
    }
    return count;
  }

private:
  static bool equate(std::vector<std::size_t>& r, std::vector<std::size_t>& t, bits left,
                     bits right, std::vector<std::vector<std::size_t>>& rows) {
    for (bits rest = left; rest != 0; rest &= rest - 1) {
      if (r[static_cast<std::size_t>(std::countr_zero(rest))] !=
          t[static_cast<std::size_t>(std::countr_zero(rest))]) {
        return false;
      }
    }
    bool changed = false;
    for (bits rest = right; rest != 0; rest &= rest - 1) {
      const auto col = static_cast<std::size_t>(std::countr_zero(rest));
      if (r[col] != t[col]) {
        const std::size_t keep = std::min(r[col], t[col]);
        const std::size_t gone = std::max(r[col], t[col]);
        for (auto& row : rows) {
          row[col] = row[col] == gone ? keep : row[col];
        }
        changed = true;
      }
    }
    return changed;
  }

  std::map<std::string, std::size_t> ids_;
  std::vector<std::pair<bits, bits>> lines_;
};

// The BCNF proposal for `bytes`, every claim checked against the analysis of
// what it wrote; its components as masks of `plain`.
struct made {
  proposal result;
  std::vector<bits> components;
};
made proposeBcnf(const std::string& bytes, plainSchema& plain) {
  const inputFile input(bytes);
  const designModel model(input);
  const auto cover = reduceCover(model);
  const auto keys = candidateKeys(model.nameCount(), cover.dependencies, 100);
  made m{propose(proposalKind::bcnf, input, model, cover, keys, "out"), {}};
  EXPECT_EQ(proposalDisagreement(proposalKind::bcnf, input, m.result), "");
  const inputFile written(m.result.bytes);
  for (int c = 0; c < written.schema().numberOfAttrs(); ++c) {
    m.components.push_back(plain.maskOf(written.schema().current(c)));
  }
  return m;
}

// Lossless, every component in BCNF, none within another.
void expectBcnfDecomposition(const plainSchema& plain, const std::vector<bits>& components) {
  EXPECT_TRUE(plain.lossless(components));
  bits held = 0;
  for (std::size_t i = 0; i < components.size(); ++i) {
    held |= components[i];
    EXPECT_TRUE(plain.bcnf(components[i])) << "component " << i + 1;
    for (std::size_t j = 0; j < components.size(); ++j) {
      EXPECT_FALSE(i != j && (components[i] & ~components[j]) == 0)
          << "component " << i + 1 << " lies within " << j + 1;
    }
  }
  EXPECT_EQ(held, plain.all());
}

struct textbookCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> answer; // a solved answer, a component per entry
  std::size_t answerLoses;         // input lines the answer loses
};

// Solved exercises: the proposal is a lossless BCNF decomposition that loses
// no more lines than the answer, with no more components when it loses as
// few. Each answer is checked to be one too.
TEST(BcnfProposals, LoseNoMoreThanTheTextbookAnswers) {
  const textbookCase cases[] = {
      {"a chain of two", "A,B,C\n\nA->B\nB->C\n", {"B,C", "A,B"}, 0},
      {"the longer chain",
       "A,B,C,D,E\n\nA->B\nB->C\nC->D\nD->E\n",
       {"A,B", "B,C", "C,D", "D,E"},
       0},
      {"two independent keys", "A,B,C,D\n\nA->B\nC->D\n", {"A,B", "C,D", "A,C"}, 0},
      {"a key with a chain under it",
       "A,B,C,D,E\n\nA,B->C\nC->D\nD->E\n",
       {"D,E", "C,D", "A,B,C"},
       0},
      {"wide right-hand sides", "A,B,C,D,E,F\n\nA->B,C\nC->D,E\n", {"C,D,E", "A,B,C", "A,F"}, 0},
      {"the address (no keeping answer)",
       "city,street,zip\n\ncity,street->zip\nzip->city\n",
       {"zip,city", "street,zip"},
       1},
      {"student, subject, teacher", "S,J,T\n\nS,J->T\nT->J\n", {"T,J", "S,T"}, 1},
      // Course, teacher, hour, room, student, grade. The usual solved answer
      // splits on C,S->G, then C->T, then H,R->C and loses H,T->R; a
      // decomposition into five components keeps every dependency.
      {"course, teacher, hour, room, student, grade",
       "C,T,H,R,S,G\n\nC->T\nH,R->C\nH,T->R\nC,S->G\nH,S->R\n",
       {"C,S,G", "C,T", "C,H,R", "C,H,S"},
       1},
      {"the course schema's dependency-keeping answer",
       "C,T,H,R,S,G\n\nC->T\nH,R->C\nH,T->R\nC,S->G\nH,S->R\n",
       {"C,T", "C,H,R", "H,R,T", "C,G,S", "G,H,R,S"},
       0},
      {"a schema already in BCNF", "A,B,C\n\nA->B,C\nB->A\n", {"A,B,C"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plainSchema plain{inputFile(c.bytes)};
    std::vector<bits> answer;
    for (const auto& line : c.answer) {
      answer.push_back(plain.maskOf(inputFile(line + "\n\n").schema().current(0)));
    }
    expectBcnfDecomposition(plain, answer);
    ASSERT_EQ(plain.lost(answer), c.answerLoses);
    const auto m = proposeBcnf(c.bytes, plain);
    expectBcnfDecomposition(plain, m.components);
    const std::size_t lost = plain.lost(m.components);
    EXPECT_EQ(m.result.textbookLost.size(), lost);
    EXPECT_LE(lost, c.answerLoses);
    if (lost == c.answerLoses) {
      EXPECT_LE(m.components.size(), answer.size());
    }
  }
}

// Every family of up to `most` BCNF subsets that joins losslessly: the fewest
// lines any of them loses.
std::size_t fewestLostByFamilies(const plainSchema& plain, std::size_t most) {
  std::vector<bits> bcnf;
  for (bits s = 1; s <= plain.all(); ++s) {
    if (plain.bcnf(s)) {
      bcnf.push_back(s);
    }
  }
  std::size_t fewest = ~std::size_t{0};
  std::vector<bits> family;
  const auto tryFrom = [&](auto&& self, std::size_t from) -> void {
    if (!family.empty() && plain.lossless(family)) {
      fewest = std::min(fewest, plain.lost(family));
    }
    if (family.size() == most || fewest == 0) {
      return;
    }
    for (std::size_t i = from; i < bcnf.size(); ++i) {
      family.push_back(bcnf[i]);
      self(self, i + 1);
      family.pop_back();
    }
  };
  tryFrom(tryFrom, 0);
  return fewest;
}

// On tiny random schemas, the proposal loses no more than the best family of
// up to three BCNF subsets: so it keeps every dependency whenever such a
// family can.
TEST(BcnfProposals, LoseNoMoreThanAnyFamilyOfFewSubsetsOnTinySchemas) {
  std::size_t keeping = 0;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    inputMaker maker(seed);
    auto in = maker.make();
    if (!usable(in)) {
      continue;
    }
    const std::string bytes = bytesOf(in.components, in.dependencies);
    SCOPED_TRACE(testing::PrintToString(bytes));
    plainSchema plain{inputFile(bytes)};
    if (plain.size() == 0 || plain.size() > 5) {
      continue;
    }
    try {
      const auto m = proposeBcnf(bytes, plain);
      expectBcnfDecomposition(plain, m.components);
      const std::size_t best = fewestLostByFamilies(plain, 3);
      EXPECT_LE(plain.lost(m.components), best);
      keeping += best == 0 ? 1 : 0;
    } catch (const failure& why) {
      EXPECT_STREQ(why.what(),
                   "a proposed component holds a name that a component line cannot hold");
    }
    if (HasFailure()) {
      return;
    }
  }
  // Most tiny schemas have a dependency-keeping answer; enough were tried.
  EXPECT_GT(keeping, 50U);
}

// Beyond the subsets of a small U, the splits from the 3NF synthesis: a
// chain of twenty names keeps every link in twenty-less-one components, and
// two keys and their columns keep every dependency in three.
TEST(BcnfProposals, SplitWideSchemasWithoutLosingWhatTheSynthesisKeeps) {
  std::string names = "a0";
  std::string chain;
  for (int i = 1; i < 20; ++i) {
    names += ",a" + std::to_string(i);
    chain += "a" + std::to_string(i - 1) + "->a" + std::to_string(i) + "\n";
  }
  const struct {
    std::string bytes;
    std::size_t components;
  } cases[] = {
      {names + "\n\n" + chain, 19},
      {"k,l,c0,c1,c2,c3,c4,c5,c6,d0,d1,d2,d3,d4,d5\n\nk->c0,c1,c2,c3,c4,c5,c6\n"
       "l->d0,d1,d2,d3,d4,d5\nc0->k\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const inputFile input(c.bytes);
    const designModel model(input);
    const auto cover = reduceCover(model);
    const auto keys = candidateKeys(model.nameCount(), cover.dependencies, 100);
    ASSERT_GT(model.nameCount(), exhaustiveNames);
    const auto made = propose(proposalKind::bcnf, input, model, cover, keys, "out");
    EXPECT_EQ(proposalDisagreement(proposalKind::bcnf, input, made), "");
    EXPECT_EQ(made.cutAt, 0U);
    EXPECT_TRUE(made.join.lossless);
    EXPECT_TRUE(made.textbookPreserved);
    EXPECT_EQ(made.components.size(), c.components);
  }
}

// propose() itself refuses a cover that is undecided, as fddesign and the
// page both say it.
TEST(BcnfProposals, AreNotMadeFromAnUndecidedCover) {
  const inputFile input("a,b\n\na->b\n");
  const designModel model(input);
  reducedCover undecided;
  undecided.splitIds = 40;
  undecided.splitLimit = 30;
  for (const auto kind : {proposalKind::third, proposalKind::bcnf}) {
    try {
      (void)propose(kind, input, model, undecided, keyList{}, "out");
      ADD_FAILURE() << "a proposal from an undecided cover";
    } catch (const failure& why) {
      EXPECT_STREQ(why.what(), "cannot propose: the cover is undecided: split into single "
                               "dependencies, it would hold 40 names, more than 30");
      EXPECT_FALSE(why.file().has_value());
    }
  }
}

} // namespace
