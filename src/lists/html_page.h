// The list as one static web page a sysop can publish: every board, all ten fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/list_export.h"

namespace razized {

// The table's columns in the order a reader scans them: the list page's three first.
inline constexpr int HTML_PAGE_COLUMNS[FIELD_COUNT] = {
    FIELD_NAME,  FIELD_LEFT3, FIELD_RIGHT3, FIELD_RIGHT1, FIELD_RIGHT2,
    FIELD_LEFT2, FIELD_LEFT4, FIELD_RIGHT4, FIELD_NOTE1,  FIELD_NOTE2};

// A page with a table of every board that is not blank, in the door's colours, that reads on
// a phone as well (each row becomes a block there). It has no script and refers to nothing
// outside itself; a policy in the page forbids both. Every field is escaped; an address that
// is a plain host becomes a telnet:// link, and an http:// or https:// address in the notes a
// link to itself. info.title (escaped) is the page's title and heading. With info.standings,
// each board's state and when it last answered (UTC) follow its address.
std::string writeHtmlPage(const std::vector<BoardRecord>& boards, const ExportInfo& info);

// Text with &, <, >, " and ' written as HTML character references.
std::string escapeHtml(std::string_view text);

}  // namespace razized
