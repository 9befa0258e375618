/*
 * Checks how buildMatchExpression turns typed text into an FTS5 MATCH expression: each word
 * becomes a quoted prefix term, and the terms are joined with AND. One parameterized test compares
 * the result with the exact string expected for each query.
 */
#include "index/match_expression.h"

#include <gtest/gtest.h>

namespace {

struct ExpressionCase {
  // Becomes the test's name, so it must be unique and made of letters, digits and underscores.
  const char* label;
  std::string query;
  std::string expression;
};

class MatchExpressionTest : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(MatchExpressionTest, Builds) {
  EXPECT_EQ(buildMatchExpression(GetParam().query), GetParam().expression);
}

// Words end at ASCII characters other than letters and digits; bytes from 0x80 up stay in the
// word, even when they are not valid UTF-8. Thus report_2024.pdf gives three terms. The quotes
// make OR, NEAR or name: plain words instead of query syntax. Words after the eighth are dropped,
// and text without words gives an empty expression.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchExpressionTest,
    ::testing::Values(
        ExpressionCase{"twoWords", "annual report", R"("annual"* AND "report"*)"},
        ExpressionCase{"punctuation", "report_2024.pdf", R"("report"* AND "2024"* AND "pdf"*)"},
        ExpressionCase{"windowsPath", R"(C:\Users\me\notes)", R"("C"* AND "Users"* AND "me"* AND "notes"*)"},
        ExpressionCase{"posixPath", "/home/me/notes", R"("home"* AND "me"* AND "notes"*)"},
        ExpressionCase{"quotes", R"("exact phrase")", R"("exact"* AND "phrase"*)"},
        ExpressionCase{"keywords", "cats OR dogs", R"("cats"* AND "OR"* AND "dogs"*)"},
        ExpressionCase{"allKeywords", "AND NOT NEAR", R"("AND"* AND "NOT"* AND "NEAR"*)"},
        ExpressionCase{"columnFilter", "name:budget", R"("name"* AND "budget"*)"},
        ExpressionCase{"starAndCaret", "^rep* -x +y", R"("rep"* AND "x"* AND "y"*)"},
        ExpressionCase{"nonAscii", "Gr\xc3\xb6\xc3\x9f" "e", "\"Gr\xc3\xb6\xc3\x9f" "e\"*"},
        ExpressionCase{"invalidUtf8Bytes", "a\xff\xfe" "b", "\"a\xff\xfe" "b\"*"},
        ExpressionCase{"typographicDashes", "\xe2\x80\x94\xe2\x80\x94", "\"\xe2\x80\x94\xe2\x80\x94\"*"},
        ExpressionCase{"separatorsOnly", "... !!", ""},
        ExpressionCase{"empty", "", ""},
        ExpressionCase{"controlChars", "a\tb\nc\x01" "d", R"("a"* AND "b"* AND "c"* AND "d"*)"},
        ExpressionCase{"caseKept", "ReadMe", R"("ReadMe"*)"},
        ExpressionCase{"eightTerms", "a b c d e f g h", R"("a"* AND "b"* AND "c"* AND "d"* AND "e"* AND "f"* AND "g"* AND "h"*)"},
        ExpressionCase{"nineTermsCut", "a b c d e f g h i j", R"("a"* AND "b"* AND "c"* AND "d"* AND "e"* AND "f"* AND "g"* AND "h"*)"},
        ExpressionCase{"eighthEndsAtEnd", "1 2 3 4 5 6 7 eight", R"("1"* AND "2"* AND "3"* AND "4"* AND "5"* AND "6"* AND "7"* AND "eight"*)"}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
