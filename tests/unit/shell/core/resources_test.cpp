#include <memory>

#include <gtest/gtest.h>

#include "shell/core/resources.hpp"

namespace tessel {
namespace {

struct Note {
  int n = 0;
};
struct Other {};

// Kept by their own type, which the table does not know.
TEST(Resources, HeldPerPageAndTypeUntilClosedOrTaken) {
  Resources resources;
  EXPECT_EQ(resources.add("main", std::make_shared<const Note>(Note{1})), 1u);
  EXPECT_EQ(resources.add("main", std::make_shared<Other>()), 2u);
  EXPECT_EQ(resources.add("other", std::make_shared<Note>(Note{3})), 3u);
  EXPECT_EQ(resources.get<const Note>("main", 1)->n, 1);
  EXPECT_FALSE(resources.get<Other>("main", 1));
  EXPECT_FALSE(resources.get<Note>("other", 1));
  EXPECT_EQ(resources.all<Note>("main").size(), 1u);

  EXPECT_TRUE(resources.close("main", 2));
  EXPECT_FALSE(resources.close("main", 2));
  const PageResources taken = resources.take("main");
  EXPECT_EQ(taken.get<const Note>(1)->n, 1);
  EXPECT_FALSE(resources.get<const Note>("main", 1));
  // Ids are never given twice.
  EXPECT_EQ(resources.next_id(), 4u);
}

}  // namespace
}  // namespace tessel
