"""Prints what an independent HTML reader sees in pages, as JSON: for each page, the start tags
outside the code blocks that Pagelark writes (meta tags and the ignored tags left out), the
contents of the meta tags by name, the number of title elements in the head, and the title's text.

    python3 page_structure.py < [{"path": ..., "encoding": ..., "ignored": [TAG, ...]}, ...]
"""
import html.parser
import json
import sys


class Reader(html.parser.HTMLParser):
    def __init__(self, ignored):
        super().__init__(convert_charrefs=True)
        self.ignored = ignored
        self.tags = []
        self.metas = {}
        self.titles = 0
        self.title = ""
        self.block = None  # the code block being read: "head" or "footer"
        self.in_head = True
        self.in_title = False

    def handle_comment(self, data):
        marker = data.strip().lower()
        if self.block is None and marker == "head_code_set":
            self.block = "head"
        elif self.block is None and marker == "code_set":
            self.block = "footer"
        elif (self.block, marker) in (("head", "/head_code_set"), ("footer", "/code_set")):
            self.block = None

    def handle_starttag(self, tag, attrs):
        if self.block is not None:
            return
        if tag == "body":
            self.in_head = False
        if tag == "title" and self.in_head:
            self.titles += 1
            self.in_title = self.titles == 1
        if tag == "meta":
            values = {name.lower(): value or "" for name, value in attrs}
            key = (values.get("name") or values.get("http-equiv") or "").strip().lower()
            self.metas.setdefault(key, []).append(values.get("content", ""))
            return
        if tag in self.ignored:
            return
        self.tags.append(" ".join([tag] + sorted(name for name, _ in attrs)))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        # A block written without its end marker ends at the head's or the body's end.
        if (tag, self.block) in (("head", "head"), ("body", "footer")):
            self.block = None

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def structure(page):
    with open(page["path"], encoding=page["encoding"], errors="replace", newline="") as file:
        text = file.read()
    reader = Reader(set(page["ignored"]))
    reader.feed(text)
    reader.close()
    return {"tags": reader.tags, "metas": reader.metas, "titles": reader.titles, "title": reader.title}


json.dump([structure(page) for page in json.load(sys.stdin)], sys.stdout, ensure_ascii=False)
