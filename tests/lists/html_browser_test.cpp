// The exported web page in a real browser: headless Chromium renders it from a file:// path,
// the rendered table is read back cell by cell, and a screenshot is taken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "list_fixtures.h"
#include "lists/html_page.h"
#include "model/board_text.h"
#include "run_program.h"
#include "scripted_host.h"

namespace razized {
namespace {

constexpr int BROWSER_TIMEOUT_MS = 120000;

std::string chromiumOnPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

// Chromium with nothing of its own to fetch: no updates, sync or background requests, a fresh
// profile, and no host name it could resolve.
ProgramRun runChromium(const std::string& chromium, const TempDir& dir,
                       const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--host-resolver-rules=MAP * ~NOTFOUND",
                                   "--user-data-dir=" + dir.file("profile")};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(), "LANG=C.UTF-8"};
  return runProgram(argv, env, BROWSER_TIMEOUT_MS);
}

std::string unescape(const std::string& html) {
  std::string out;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {  // a tag inside a cell (the address link): its text only
      size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    if (html[i] != '&') {
      out += html[i];
      continue;
    }
    size_t semicolon = html.find(';', i);
    std::string entity = html.substr(i, semicolon - i + 1);
    const std::pair<const char*, const char*> known[] = {{"&amp;", "&"}, {"&lt;", "<"},
                                                         {"&gt;", ">"},  {"&quot;", "\""},
                                                         {"&#39;", "'"}, {"&nbsp;", "\u00a0"}};
    bool found = false;
    for (const auto& [name, text] : known) {
      if (entity == name) {
        out += text;
        found = true;
      }
    }
    if (!found) return "<unknown entity " + entity + ">";
    i = semicolon;
  }
  return out;
}

// The text of every cell of every row of the rendered table's body.
std::vector<std::vector<std::string>> tableCells(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  size_t body = dom.find("<tbody>");
  size_t bodyEnd = dom.find("</tbody>");
  if (body == std::string::npos || bodyEnd == std::string::npos) return rows;
  for (size_t row = dom.find("<tr>", body); row != std::string::npos && row < bodyEnd;
       row = dom.find("<tr>", row + 1)) {
    size_t rowEnd = dom.find("</tr>", row);
    std::vector<std::string> cells;
    for (size_t cell = dom.find("<td", row); cell != std::string::npos && cell < rowEnd;
         cell = dom.find("<td", cell + 1)) {
      size_t open = dom.find('>', cell);
      size_t close = dom.find("</td>", open);
      cells.push_back(unescape(dom.substr(open + 1, close - open - 1)));
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(HtmlInBrowser, RenderedTableShowsEveryFieldAsText) {
  std::string chromium = chromiumOnPath();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"<script>alert('x')</script>", "<b>", "\"><img src=x onerror=alert(1)>", "&amp;",
             "Tom & Jerry's", "O\"Brien", "</td></tr><tr><td>", "<!-- -->", "Caf\x82 \xB0\xB1\xB2",
             "<style>body{display:none}</style>"}),
      board({"Link Me", "", "link.example.org:2323", "", "", "", "", "",
             "Files: https://link.example.org/f?a=1&b=<2>", "javascript:alert(1)"}),
  };
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("profile").c_str(), 0700), 0);
  std::string page = dir.file("boards.html");
  {
    std::ofstream out(page, std::ios::binary);
    out << writeHtmlPage(boards, ExportInfo{"2024-05-01 12:00 UTC"});
  }
  ProgramRun dump = runChromium(chromium, dir, {"--dump-dom", "file://" + page});
  ASSERT_FALSE(dump.timedOut) << dump.err;
  ASSERT_EQ(dump.exit, 0) << dump.err;
  EXPECT_EQ(dump.out.find("<script"), std::string::npos) << "a script element was rendered";
  EXPECT_EQ(dump.out.find("<img"), std::string::npos);
  EXPECT_NE(dump.out.find("<a href=\"https://link.example.org/f?a=1&amp;b=\" "
                          "rel=\"nofollow noopener\">https://link.example.org/f?a=1&amp;b=</a>"),
            std::string::npos)
      << dump.out;
  EXPECT_EQ(dump.out.find("href=\"javascript"), std::string::npos);

  std::vector<std::vector<std::string>> rows = tableCells(dump.out);
  ASSERT_EQ(rows.size(), boards.size()) << dump.out;
  for (size_t r = 0; r < boards.size(); ++r) {
    ASSERT_EQ(rows[r].size(), static_cast<size_t>(FIELD_COUNT)) << "row " << r;
    for (int c = 0; c < FIELD_COUNT; ++c) {
      EXPECT_EQ(rows[r][c], exportText(boards[r].fields[HTML_PAGE_COLUMNS[c] - 1]))
          << "row " << r << " column " << c;
    }
  }

  ProgramRun shot = runChromium(
      chromium, dir,
      {"--window-size=1024,640", "--screenshot=" + dir.file("page.png"), "file://" + page});
  ASSERT_FALSE(shot.timedOut) << shot.err;
  EXPECT_EQ(shot.exit, 0) << shot.err;
  std::ifstream png(dir.file("page.png"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(bytes.size(), 2000u);
}

// The page with a script at the end of its body that writes, into a <pre id="measured">, what
// the browser laid out: "viewport W", "table R" (its right edge), "scroll S C" (the table's
// box: its scroll width and client width), then "cut ROW COLUMN" for each cell whose content is
// wider than the cell or that ends past the viewport. The page's own policy forbids scripts,
// so this copy is without it; the markup and style are the page's own.
std::string withMeasuringScript(std::string page) {
  size_t policy = page.find("<meta http-equiv=\"Content-Security-Policy\"");
  if (policy != std::string::npos) page.erase(policy, page.find('>', policy) + 1 - policy);
  const std::string script = R"(<script>
var width = document.documentElement.clientWidth, lines = ["viewport " + width];
var table = document.querySelector("table"), box = table.parentElement;
lines.push("table " + Math.ceil(table.getBoundingClientRect().right));
lines.push("scroll " + box.scrollWidth + " " + box.clientWidth);
table.querySelectorAll("tr").forEach(function (row, r) {
  Array.prototype.forEach.call(row.cells, function (cell, c) {
    if (cell.scrollWidth > cell.clientWidth || cell.getBoundingClientRect().right > width)
      lines.push("cut " + r + " " + c);
  });
});
var out = document.createElement("pre");
out.id = "measured";
out.textContent = lines.join("\n");
document.body.appendChild(out);
</script>)";
  page.insert(page.rfind("</body>"), script);
  return page;
}

// Boards as wide as the door lets a caller make them, with spaces where people put them, and
// notes of one long web address each; each with a state and a last answer.
TEST(HtmlInBrowser, AtA1280PixelWindowNoColumnIsCut) {
  std::string chromium = chromiumOnPath();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
  std::vector<BoardRecord> boards = {
      fixtureListBoard(),
      board({"The Harbor Lights Archive", "12", "telnet.harbor.example.org:23", "115200 bps",
             "Synchronet 3.19", "Lamplighter", "Portland, Oregon", "10pm to 6am",
             "https://harbor.example.org/files/index.htm", "Doors, nets and FidoNet echomail"}),
      board({"Dial-Up Den", "1", "555-555-0199", "2400", "Wildcat! 4", "Old Timer", "Bend, OR, USA",
             "24 hours", "Ask for the 2400 baud line after midnight",
             "Mirror: http://den.example.net/mirror/den.htm"}),
  };
  ExportInfo info{"2024-05-01 12:00 UTC"};
  info.title = "Harbor Lights BBS";
  info.standings = {
      {"never checked", std::nullopt}, {"up", 1714564800}, {"not checked", 1714564800}};
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("profile").c_str(), 0700), 0);
  std::string page = dir.file("measured.html");
  {
    std::ofstream out(page, std::ios::binary);
    out << withMeasuringScript(writeHtmlPage(boards, info));
  }
  ProgramRun dump =
      runChromium(chromium, dir, {"--window-size=1280,800", "--dump-dom", "file://" + page});
  ASSERT_FALSE(dump.timedOut) << dump.err;
  ASSERT_EQ(dump.exit, 0) << dump.err;
  size_t start = dump.out.find("<pre id=\"measured\">");
  ASSERT_NE(start, std::string::npos) << "the script did not run: " << dump.out;
  std::istringstream measured(
      dump.out.substr(start + 19, dump.out.find("</pre>", start) - start - 19));
  int viewport = 0;
  std::string line;
  while (std::getline(measured, line)) {
    std::istringstream words(line);
    std::string what;
    int a = 0, b = 0;
    words >> what >> a >> b;
    if (what == "viewport") viewport = a;
    if (what == "table") {
      EXPECT_LE(a, viewport) << "the table runs past the window";
    }
    if (what == "scroll") {
      EXPECT_LE(a, b) << "the table is wider than its box";
    }
    EXPECT_NE(what, "cut") << "row " << a << " column " << b << " is cut";
  }
  EXPECT_GT(viewport, 1200) << "not laid out at 1280 pixels";
}

}  // namespace
}  // namespace razized
