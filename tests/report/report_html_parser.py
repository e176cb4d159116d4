"""Reads the report's HTML back: its tables (by class) as rows of {cell class: text}, every
text outside markup, and every tag with its attributes."""
from html.parser import HTMLParser


class ReportPage(HTMLParser):
    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tables = {}  # class -> list of rows; a row maps each cell class to its text
        self.meta = {}
        self.tags = []
        self.texts = []
        self._table = None
        self._row = None
        self._cell = None
        self._cell_text = []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append((tag, attrs))
        if tag == "table":
            self._table = attrs.get("class", "")
            self.tables.setdefault(self._table, [])
        elif tag == "tr" and self._table is not None:
            self._row = {}
        elif tag in ("td", "th") and self._row is not None:
            named = [c for c in (attrs.get("class") or "").split() if c != "n"]
            self._cell = named[0] if named else f"col{len(self._row)}"
            self._cell_text = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._row[self._cell] = "".join(self._cell_text)
            self._cell = None
        elif tag == "tr" and self._row is not None:
            if self._table == "meta":
                self.meta.update({k: v for k, v in self._row.items() if not k.startswith("col")})
            self.tables[self._table].append(self._row)
            self._row = None
        elif tag == "table":
            self._table = None

    def handle_data(self, data):
        self.texts.append(data)
        if self._cell is not None:
            self._cell_text.append(data)

    def rows(self, cls):
        """Data rows (not the header) of the tables of this class."""
        return [r for r in self.tables.get(cls, []) if not all(k.startswith("col") for k in r)]
