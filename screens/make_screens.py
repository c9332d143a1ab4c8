# Draws the built-in screens (80x25 CP437 ANSI with SAUCE) and the README pictures of them.
import struct, sys

W, H = 80, 25
ESC = "\x1b"
# PC text colours (blue is 1, red is 4) to ANSI colour numbers (red is 1, blue is 4).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

class Screen:
    def __init__(self):
        self.cells = {}  # (row, col) -> (ch, fg, bg)
        self.forbidden = set()
    def forbid(self, row, c1, c2):
        for c in range(c1, c2 + 1):
            self.forbidden.add((row, c))
    def put(self, row, col, text, fg=7, bg=0):
        for i, ch in enumerate(text):
            c = col + i
            assert 1 <= row <= H and 1 <= c <= W, (row, c, text)
            assert (row, c) != (25, 80), "bottom-right cell"
            assert (row, c) not in self.forbidden, ("door cell", row, c, text)
            self.cells[(row, c)] = (ch, fg, bg)
    def sgr(self, fg, bg):
        parts = ["0"]
        if fg >= 8: parts.append("1")
        parts.append(str(30 + PC_TO_ANSI[fg & 7]))
        parts.append(str(40 + PC_TO_ANSI[bg]))
        return ESC + "[" + ";".join(parts) + "m"
    def ansi(self, clear=True):
        out = [ESC + "[0m"]
        if clear: out.append(ESC + "[2J")
        cur = None
        for row in range(1, H + 1):
            col = 1
            while col <= W:
                if (row, col) not in self.cells:
                    col += 1
                    continue
                out.append(f"{ESC}[{row};{col}H")
                while col <= W and (row, col) in self.cells:
                    ch, fg, bg = self.cells[(row, col)]
                    if (fg, bg) != cur:
                        out.append(self.sgr(fg, bg))
                        cur = (fg, bg)
                    out.append(ch)
                    col += 1
        out.append(ESC + "[0m")
        return "".join(out).encode("cp437")

def sauce(body, title):
    rec = b"SAUCE00"
    rec += title.encode("cp437").ljust(35, b" ")
    rec += b"razized".ljust(20, b" ")
    rec += b"".ljust(20, b" ")
    rec += b"20261222"
    rec += struct.pack("<I", len(body))
    rec += bytes([1, 1])          # character data, ANSi
    rec += struct.pack("<HHHH", 80, 25, 0, 0)
    rec += bytes([0, 0x02])  # no comments; blinking on, 8-pixel letter spacing
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return body + b"\x1a" + rec

# A 3-row block font.
FONT = {
 "A": ["▄▀▀▄", "█▀▀█", "▀  ▀"],
 "B": ["█▀▀▄", "█▀▀▄", "▀▀▀ "],
 "D": ["█▀▀▄", "█  █", "▀▀▀ "],
 "E": ["█▀▀▀", "█▀▀ ", "▀▀▀▀"],
 "F": ["█▀▀▀", "█▀▀ ", "▀   "],
 "I": ["█", "█", "▀"],
 "N": ["█▄ █", "█ ▀█", "▀  ▀"],
 "O": ["█▀▀█", "█  █", "▀▀▀▀"],
 "0": ["█▀▀█", "█ ▄█", "▀▀▀▀"],
 "R": ["█▀▀▄", "█▀█▀", "▀  ▀"],
 "Z": ["▀▀▀█", "▄▀▀ ", "▀▀▀▀"],
 " ": ["  ", "  ", "  "],
}

def big(screen, row, col, word, colors):
    for r in range(3):
        c = col
        for ch in word:
            g = FONT[ch][r]
            for i, p in enumerate(g):
                if p != " ":
                    screen.put(row + r, c + i, p, colors[r])
            c += len(g) + 1
    return c - 1

def big_width(word):
    return sum(len(FONT[ch][0]) + 1 for ch in word) - 1

def banner(s, word, subtitle):
    # Title rows 1-3: block letters with a fading rule to their right.
    end = big(s, 1, 3, word, [11, 3, 1])
    rule_start = end + 3
    s.put(1, rule_start, "▄" * (78 - rule_start + 1), 1)
    s.put(2, rule_start, subtitle, 11)
    s.put(2, rule_start + len(subtitle) + 1, "░" * (78 - rule_start - len(subtitle)), 8)
    s.put(3, rule_start, "▀" * (78 - rule_start + 1), 1)

def footer(s, text):
    s.put(23, 1, "▄" * 80, 1)
    s.put(24, (80 - len(text)) // 2 + 1, text, 8)

def list_page():
    s = Screen()
    for row in range(5, 20):
        s.forbid(row, 3, 27); s.forbid(row, 31, 50); s.forbid(row, 54, 77)
    s.forbid(22, 5, 76)
    banner(s, "RAZIZED", "the bulletin board directory")
    # Row 4: the top of the frame with the column headers in it.
    s.put(4, 1, "╒" + "═" * 78 + "╕", 1)
    for col, text in ((3, " Board name "), (31, " Location "), (54, " Software ")):
        s.put(4, col - 1, "╡", 1)
        s.put(4, col, text.strip(), 15)
        s.put(4, col + len(text.strip()), "╞", 1)
    s.put(4, 29, "╤", 1); s.put(4, 52, "╤", 1)
    for row in range(5, 20):
        s.put(row, 1, "│", 1); s.put(row, 80, "│", 1)
        s.put(row, 29, "│", 8); s.put(row, 52, "│", 8)
    s.put(20, 1, "╘" + "═" * 78 + "╛", 1)
    s.put(20, 29, "╧", 1); s.put(20, 52, "╧", 1)
    s.put(21, 3, "left/right: choose   Enter: select   up/down: pick a board   (or 4 6 8 2)", 8)
    s.put(22, 1, "▐", 1); s.put(22, 2, "█", 1); s.put(22, 3, "▌", 1)
    s.put(22, 78, "▐", 1); s.put(22, 79, "█", 1); s.put(22, 80, "▌", 1)
    footer(s, "razized  ·  pages of fifteen boards  ·  add yours to the list")
    return s

INFO_LEFT = [(11, "Board name"), (12, "Nodes"), (13, "Phone/telnet"), (14, "Speed")]
# The location's label shares row 13 with the address, which may run to column 46 (28
# characters, a host and its port): it is short enough to start past it.
INFO_RIGHT = [(11, "Software"), (12, "Sysop"), (13, "Where"), (14, "Hours")]

def info_frame(s, word, subtitle, caption):
    # Where the door prints the fields, at their longest: name 25, address 28, right block 15,
    # notes 40. A label keeps one blank column from a value before it.
    for row in range(11, 15):
        s.forbid(row, 19, 47 if row == 13 else 43); s.forbid(row, 55, 69)
    for row in (16, 17):
        s.forbid(row, 19, 58)
    banner(s, word, subtitle)
    s.put(9, 2, "╒" + "═" * 76 + "╕", 1)
    s.put(9, 4, "╡", 1); s.put(9, 5, caption, 15); s.put(9, 5 + len(caption), "╞", 1)
    for row in range(10, 19):
        s.put(row, 2, "│", 1); s.put(row, 79, "│", 1)
    s.put(19, 2, "╘" + "═" * 76 + "╛", 1)
    # A drop shadow to the right of and below the panel.
    for row in range(10, 20):
        s.put(row, 80, "█", 8)
    s.put(20, 3, "▀" * 78, 8)
    s.put(15, 4, "·" * 74, 8)
    for row, label in INFO_LEFT:
        s.put(row, 17 - len(label), label, 7); s.put(row, 17, ":", 8)
    for row, label in INFO_RIGHT:
        s.put(row, 53 - len(label), label, 7); s.put(row, 53, ":", 8)
    s.put(16, 12, "Notes", 7); s.put(16, 17, ":", 8)
    s.put(17, 17, ":", 8)

def info_screen():
    s = Screen()
    info_frame(s, "BOARD INFO", "details of one board", " the board ")
    s.put(6, 4, "Everything the list knows about this board.", 7)
    s.put(7, 4, "Call it, say hello to the sysop, and tell them where you found them.", 8)
    footer(s, "razized  ·  press any key to go back to the list")
    return s

def add_screen():
    s = Screen()
    info_frame(s, "ADD BOARD", "put a board on the list", " the new board ")
    s.put(6, 4, "Type each field and press Enter to go on to the next one.", 7)
    s.put(7, 4, "Leave the board name empty to cancel: nothing is added.", 15)
    s.put(21, 4, "Backspace corrects a typo; the bell rings when a field is full.", 8)
    footer(s, "razized  ·  every caller sees what you add")
    return s

def write(path, data):
    open(path, "wb").write(data)

def read_boards(path):
    lines = open(path, "rb").read().decode("cp437").split("\n")
    return [lines[i:i + 10] for i in range(0, len(lines) - 9, 10)]

def cup(row, col):
    return f"{ESC}[{row};{col}H"

def list_picture(boards):
    """The list page as a caller sees it: the backdrop, fifteen rows and the menu bar."""
    out = ""
    for i, b in enumerate(boards[:15]):
        row = 5 + i
        out += ESC + "[0;36m" + cup(row, 3) + b[0] + cup(row, 31) + b[6] + cup(row, 54) + b[4]
    items = ((5, "C0NTiNU\xee"), (22, "iNF0 AB0UT B0ARD"), (46, "ADD B0ARD"), (64, "D\xeeL\xeeT\xee B0ARD"))
    for n, (col, text) in enumerate(items):
        colour = ESC + "[1;37m" + ESC + "[44m" if n == 0 else ESC + "[0;37m" + ESC + "[40m"
        out += cup(22, col) + colour + text
    return out + ESC + "[0m"

def info_picture(board):
    """The info screen once all ten values have faded in (they end in light cyan)."""
    places = ((19, 11), (19, 12), (19, 13), (19, 14), (55, 11), (55, 12), (55, 13), (55, 14),
              (19, 16), (19, 17))
    out = ESC + "[1;36m"
    for value, (col, row) in zip(board, places):
        out += cup(row, col) + value
    return out + ESC + "[0m"

if __name__ == "__main__":
    # screens.py SCREEN_DIR [LIST_FILE PICTURE_DIR]: writes the built-in screens, and with a
    # list file also the two README pictures as ANSI (render them with ansilove).
    outdir = sys.argv[1]
    screens = {}
    for name, screen, title in (("RAZIZED", list_page(), "razized: board list"),
                                ("BOARDVWR", info_screen(), "razized: board info"),
                                ("BOARDADD", add_screen(), "razized: add a board")):
        screens[name] = screen.ansi()
        write(f"{outdir}/{name}.ANS", sauce(screens[name], title))
    if len(sys.argv) > 3:
        boards = read_boards(sys.argv[2])
        pictures = sys.argv[3]
        write(f"{pictures}/list-page.ans", screens["RAZIZED"] + list_picture(boards).encode("latin-1"))
        # The board with the longest address: the widest the info screen gets.
        widest = max(boards, key=lambda b: len(b[2]))
        write(f"{pictures}/board-info.ans", screens["BOARDVWR"] + info_picture(widest).encode("cp437"))
