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
                                            "scope",      "href",    "rel"};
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
      EXPECT_TRUE(tag.starts_with("a href=\"telnet://") || tag.starts_with("a href=\"http://") ||
                  tag.starts_with("a href=\"https://"))
          << tag;
    }
  }
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&amp;amp;"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"telnet://link.example.org:2323\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
  EXPECT_NE(page.find("2 boards, written 2024-05-01 12:00 UTC"), std::string::npos);
}

// What the page makes of a note: the cell's content.
std::string noteCell(const std::string& note) {
  BoardRecord record = board({"Board", "", "", "", "", "", "", "", note.c_str()});
  std::string page = writeHtmlPage({record}, ExportInfo{"2024-05-01 12:00 UTC"});
  const std::string start = "data-label=\"Notes\">";
  size_t at = page.find(start);
  if (at == std::string::npos) return "<no notes cell>";
  at += start.size();
  return page.substr(at, page.find("</td>", at) - at);
}

TEST(HtmlPage, WebAddressesInTheNotesBecomeLinksOfTheirOwnText) {
  const std::string rel = "\" rel=\"nofollow noopener\">";
  const std::pair<std::string, std::string> cases[] = {
      {"Files at https://harbor.example.org/files.",
       "Files at <a href=\"https://harbor.example.org/files" + rel +
           "https://harbor.example.org/files</a>."},
      {"(see http://a.example/x?a=1&b=2)", "(see <a href=\"http://a.example/x?a=1&amp;b=2" + rel +
                                               "http://a.example/x?a=1&amp;b=2</a>)"},
      {"http://wiki.example/Cove_(BBS), then", "<a href=\"http://wiki.example/Cove_(BBS)" + rel +
                                                   "http://wiki.example/Cove_(BBS)</a>, then"},
      {"HTTPS://CAPS.EXAMPLE", "<a href=\"HTTPS://CAPS.EXAMPLE" + rel + "HTTPS://CAPS.EXAMPLE</a>"},
      // An address ends where markup or a quote begins; what follows stays text.
      {"http://x.example/\"onmouseover=\"alert(1)",
       "<a href=\"http://x.example/" + rel +
           "http://x.example/</a>&quot;onmouseover=&quot;alert(1)"},
      {"http://x.example/<script>",
       "<a href=\"http://x.example/" + rel + "http://x.example/</a>&lt;script&gt;"},
      {"it's http://x.example/it's",
       "it&#39;s <a href=\"http://x.example/it&#39;s" + rel + "http://x.example/it&#39;s</a>"},
      {"two: http://a.example https://b.example",
       "two: <a href=\"http://a.example" + rel +
           "http://a.example</a> <a href=\"https://b.example" + rel + "https://b.example</a>"},
      // No other scheme, no address without a host, none inside a word.
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"javascript://x.example/%0aalert(1)", "javascript://x.example/%0aalert(1)"},
      {"data:text/html,<b>x</b>", "data:text/html,&lt;b&gt;x&lt;/b&gt;"},
      {"ftp://files.example.org", "ftp://files.example.org"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"https:///etc/passwd", "https:///etc/passwd"},
      {"just http:// and https://.", "just http:// and https://."},
      {"nohttp://a.example", "nohttp://a.example"},
  };
  for (const auto& [note, expected] : cases) EXPECT_EQ(noteCell(note), expected) << note;
}

TEST(HtmlPage, TheTitleNamesThePageAndItsHeadingEscaped) {
  ExportInfo info{"2024-05-01 12:00 UTC"};
  info.title = "Harbor <Lights> & \"Friends\"";
  std::string page = writeHtmlPage({fixtureListBoard()}, info);
  const std::string escaped = "Harbor &lt;Lights&gt; &amp; &quot;Friends&quot;";
  EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>" + escaped + "</h1>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<Lights>"), std::string::npos);

  std::string plain = writeHtmlPage({fixtureListBoard()}, ExportInfo{"2024-05-01 12:00 UTC"});
  EXPECT_NE(plain.find("<title>razized: the bulletin board directory</title>"), std::string::npos);
  EXPECT_NE(plain.find("<h1>razized</h1>"), std::string::npos);
}

}  // namespace
}  // namespace razized
