// Files that are refused, in every format read: the line and column where reading stopped, why,
// and no boards.
#include <gtest/gtest.h>

#include "lists/formats.h"

namespace razized {
namespace {

struct BadFileCase {
  const char* what;
  Format format;
  std::string text;
  size_t line;
  size_t column;
  const char* says;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.what;
}

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFile, IsRefusedAtItsLineAndColumn) {
  const BadFileCase& c = GetParam();
  BoardsRead read = readBoards(c.format, c.text);
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.boards.empty());
  EXPECT_EQ(read.error->line, c.line) << read.error->text();
  EXPECT_EQ(read.error->column, c.column) << read.error->text();
  EXPECT_NE(read.error->message.find(c.says), std::string::npos) << read.error->text();
}

const std::string PNG("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    ::testing::Values(
        BadFileCase{"a_quote_inside_an_unquoted_field", Format::TbgCsv,
                    "bbsName,location\nGood,Here\nBad \"x\",y\n", 3, 5, "stray quote"},
        BadFileCase{"text_after_a_closing_quote", Format::TbgCsv, "bbsName\n\"Closed\"x\n", 2, 9,
                    "stray quote"},
        BadFileCase{"a_quote_that_never_closes", Format::TbgCsv,
                    "bbsName,location\nFine,Here\n\"Open,There\n", 3, 1, "never ends"},
        BadFileCase{"no_bbsName_column", Format::TbgCsv, "name,address\nA,b\n", 1, 1,
                    "no bbsName column"},
        BadFileCase{"csv_empty", Format::TbgCsv, "", 1, 1, "empty"},
        BadFileCase{"csv_binary", Format::TbgCsv, std::string("bbsName\nA\0B\n", 11), 2, 2,
                    "binary"},
        BadFileCase{"object_not_array", Format::Json, "{\"name\": \"x\"}", 1, 1,
                    "must be an array"},
        BadFileCase{"text_not_array", Format::Json, "\n  \"boards\"", 2, 10, "must be an array"},
        // A number is known where the parser has read past it.
        BadFileCase{"entry_not_object", Format::Json, "[{\"name\": \"a\"},\n 7]", 2, 3,
                    "entry 2 is not"},
        BadFileCase{"nested_entry", Format::Json, "[[{\"name\": \"a\"}]]", 1, 2, "entry 1 is not"},
        BadFileCase{"field_is_object", Format::Json, "[{\"name\":\n  {\"first\": \"a\"}}]", 2, 3,
                    "\"name\" must be text"},
        BadFileCase{"field_is_bool", Format::Json, "[{\"nodes\": false}]", 1, 16,
                    "\"nodes\" must be text"},
        BadFileCase{"trailing_comma", Format::Json, "[{\"name\": \"a\"},\n]", 2, 1,
                    "not valid JSON"},
        BadFileCase{"cut_off", Format::Json, "[{\"name\": \"a\"", 1, 14, "not valid JSON"},
        BadFileCase{"bad_utf8", Format::Json, "[{\"name\": \"\xC3\x28\"}]", 1, 13,
                    "not valid JSON"},
        BadFileCase{"json_empty", Format::Json, "", 1, 1, "not valid JSON"},
        BadFileCase{"json_binary", Format::Json, std::string("[\0]", 3), 1, 2, "binary"},
        BadFileCase{"plain_text", Format::Syncterm, "[A]\nAddress=a\n  just some words\n", 3, 3,
                    "not a [name]"},
        BadFileCase{"unclosed_section", Format::Syncterm, "[A]\n[Broken\n", 2, 8,
                    "must end in ']'"},
        BadFileCase{"empty_section", Format::Syncterm, "[A]\n[  ]\n", 2, 1, "without a name"},
        BadFileCase{"key_missing", Format::Syncterm, "[A]\n=value\n", 2, 1, "without a key"},
        BadFileCase{"bad_escape", Format::Syncterm, "[A]\nComment:\"\\q\"\n", 2, 9, "bad escape"},
        BadFileCase{"syncterm_binary", Format::Syncterm, std::string("[A]\nAddress=\0\n", 13), 2, 9,
                    "binary"},
        BadFileCase{"png_as_dat", Format::Dat, PNG, 3, 1, "binary"},
        BadFileCase{"png_as_csv", Format::TbgCsv, PNG, 3, 1, "binary"}),
    [](const ::testing::TestParamInfo<BadFileCase>& param) { return param.param.what; });

}  // namespace
}  // namespace razized
