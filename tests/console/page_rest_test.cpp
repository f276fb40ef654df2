// PageRest: what of a page still has to go out after the part that went out before a
// reply, so that the output reads as the screen does and no page is written twice.

#include <gtest/gtest.h>

#include <string>

#include "platform/console/page_writer.h"

namespace {

TEST(PageRestTest, WhatGoesOutAfterWhatWentOut) {
  struct Case {
    const char* name;
    std::string written;
    std::string page;
    std::string rest;
  };
  const Case cases[] = {
      {"nothing out yet", "", "a\nb\n\f\n", "a\nb\n\f\n"},
      {"the page goes on", "a\nQ? ", "a\nQ? x\nb\n\f\n", "x\nb\n\f\n"},
      {"the question's blank counts as the trimmed row", "a\nQ? ", "a\nQ?\n\f\n", "\n\f\n"},
      {"blanks beyond the one that went out", "Q? ", "Q?  *Break*\n", " *Break*\n"},
      {"the last row written over", "a\nQ? ", "a\nSure? ", "\nSure? "},
      {"a finished row written over", "a\nQ? d\n", "a\nSure? ", "Sure? "},
      {"the rows from the first changed one", "a\nb\nc\n", "a\nB\nc\n\f\n", "B\nc\n\f\n"},
      {"blank rows that went out before a shorter page", "a\n\n\n", "a\n\f\n", "\f\n"},
      {"all of it out", "a\nQ? x\n", "a\nQ? x\n", ""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(PageRest(test.written, test.page), test.rest) << test.name;
  }
}

}  // namespace
