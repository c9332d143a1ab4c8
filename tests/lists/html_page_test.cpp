// The web page as text: every field escaped, nothing outside the page referred to.
#include "lists/html_page.h"

#include <gtest/gtest.h>

#include <set>

#include "list_fixtures.h"

namespace razized {
namespace {

TEST(HtmlPage, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(escapeHtml("<script>alert('x')</script> & \"q\""),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
}

TEST(HtmlPage, HostileFieldsStayTextAndNothingExternalIsReferred) {
  std::vector<BoardRecord> boards = {
      board({"<script>alert(1)</script>", "<b>", "\"><img src=x onerror=alert(1)>",
             "javascript:alert(1)", "<style>", "' onmouseover='x", "&amp;", "</td></tr>",
             "<iframe src=\"http://evil.example\">", "<link rel=stylesheet href=//x>"}),
      board({"Link Me", "", "link.example.org:2323"}),
  };
  std::string page = writeHtmlPage(boards, ExportInfo{"2024-05-01 12:00 UTC"});
  // Every '<' of a field is escaped, so every '<' left starts a tag the page itself wrote.
  const std::set<std::string> tags = {"!DOCTYPE", "html", "head", "meta", "title", "style", "body",
                                      "header",   "h1",   "span", "p",    "table", "div",   "thead",
                                      "tbody",    "tr",   "th",   "td",   "a"};
  const std::set<std::string> attributes = {"lang",       "charset", "name",       "content",
                                            "http-equiv", "class",   "data-label", "colspan",
                                            "scope",      "href"};
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    size_t end = page.find('>', at);
    ASSERT_NE(end, std::string::npos);
    std::string tag = page.substr(at + 1, end - at - 1);
    if (tag.starts_with('/')) tag.erase(0, 1);
    std::string name = tag.substr(0, tag.find(' '));
    EXPECT_TRUE(tags.count(name)) << "<" << tag << ">";
    // Attribute names: the words before each '=' outside quotes.
    bool quoted = false;
    size_t wordStart = 0;
    for (size_t i = 0; i < tag.size(); ++i) {
      if (tag[i] == '"') quoted = !quoted;
      if (!quoted && tag[i] == ' ') wordStart = i + 1;
      if (!quoted && tag[i] == '=') {
        EXPECT_TRUE(attributes.count(tag.substr(wordStart, i - wordStart))) << "<" << tag << ">";
      }
    }
    if (name == "a" && !page.substr(at).starts_with("</")) {
      EXPECT_TRUE(tag.starts_with("a href=\"telnet://")) << tag;
    }
  }
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&amp;amp;"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"telnet://link.example.org:2323\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("2 boards, written 2024-05-01 12:00 UTC"), std::string::npos);
}

}  // namespace
}  // namespace razized
