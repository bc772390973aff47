// Written by deferredAreas.test.ts (UPDATE_DEFERRED_ROWS=1); do not edit by hand.

export const deferredRowData = {
  "structure": [
    {
      "menu": "Settings",
      "rows": {
        "Sticky scroll": {
          "label": "✓ Sticky scroll",
          "id": "Sticky scroll"
        },
        "Breadcrumb bar": {
          "label": "✓ Breadcrumb bar",
          "id": "Breadcrumb bar"
        }
      }
    }
  ],
  "wizard": [
    {
      "menu": "Settings",
      "rows": {
        "Settings wizard…": {
          "label": "Settings wizard…"
        }
      }
    }
  ],
  "commands": [
    {
      "menu": "Help",
      "rows": {
        "Keyboard shortcuts…": {
          "label": "Keyboard shortcuts…"
        }
      }
    }
  ],
  "tools": [
    {
      "menu": "Advanced",
      "rows": {
        "Run command…": {
          "label": "Run command…"
        },
        "Run last command": {
          "label": "Run last command"
        },
        "Run Windows program…": {
          "label": "Run Windows program…"
        },
        "Configure external tools…": {
          "label": "Configure external tools…"
        },
        "Remove external tool…": {
          "label": "Remove external tool…"
        },
        "Stop running tool": {
          "label": "Stop running tool"
        },
        "*external tools": []
      }
    }
  ],
  "scripts": [
    {
      "menu": "Advanced",
      "rows": {
        "Run active script": {
          "label": "Run active script"
        },
        "Run script file…": {
          "label": "Run script file…"
        },
        "Stop script": {
          "label": "Stop script"
        },
        "Add script to library…": {
          "label": "Add script to library…"
        },
        "Edit saved script…": {
          "label": "Edit saved script…"
        },
        "Remove saved script…": {
          "label": "Remove saved script…"
        },
        "*saved scripts": []
      }
    }
  ],
  "about": [
    {
      "menu": "Help",
      "rows": {
        "About Brightquill": {
          "label": "About Brightquill"
        }
      }
    }
  ],
  "textTools": [
    {
      "menu": "Edit",
      "rows": {
        "Join lines": {
          "label": "Join lines"
        },
        "Insert blank line below": {
          "label": "Insert blank line below"
        },
        "Duplicate lines": {
          "label": "Duplicate lines"
        },
        "Split line at caret": {
          "label": "Split line at caret"
        },
        "Move lines up": {
          "label": "Move lines up"
        },
        "Move lines down": {
          "label": "Move lines down"
        },
        "Delete line": {
          "label": "Delete line"
        },
        "Delete to start of line": {
          "label": "Delete to start of line"
        },
        "Delete to end of line": {
          "label": "Delete to end of line"
        },
        "Indent": {
          "label": "Indent"
        },
        "Outdent": {
          "label": "Outdent"
        },
        "Reindent selection": {
          "label": "Reindent selection"
        },
        "Toggle comment": {
          "label": "Comment or uncomment lines"
        },
        "Toggle block comment": {
          "label": "Comment or uncomment as a block"
        },
        "Transpose characters": {
          "label": "Transpose characters"
        },
        "Capitalize selection": {
          "label": "Capitalize selection"
        },
        "Invert case": {
          "label": "Invert case"
        },
        "Sentence case": {
          "label": "Sentence case"
        },
        "Uppercase selection": {
          "label": "Uppercase selection"
        },
        "Lowercase selection": {
          "label": "Lowercase selection"
        },
        "camelCase": {
          "label": "camelCase"
        },
        "PascalCase": {
          "label": "PascalCase"
        },
        "snake_case": {
          "label": "snake_case"
        },
        "kebab-case": {
          "label": "kebab-case"
        },
        "CONSTANT_CASE": {
          "label": "CONSTANT_CASE"
        },
        "Sort lines ascending": {
          "label": "Sort lines ascending"
        },
        "Sort lines descending": {
          "label": "Sort lines descending"
        },
        "Sort lines by length": {
          "label": "Sort lines by length"
        },
        "Sort lines by length, longest first": {
          "label": "Sort lines by length, longest first"
        },
        "Reverse line order": {
          "label": "Reverse line order"
        },
        "Shuffle lines": {
          "label": "Shuffle lines"
        },
        "Trim trailing whitespace": {
          "label": "Trim trailing whitespace"
        },
        "Trim leading whitespace": {
          "label": "Trim leading whitespace"
        },
        "Collapse blank lines": {
          "label": "Collapse blank lines"
        },
        "Remove adjacent duplicate lines": {
          "label": "Remove adjacent duplicate lines"
        },
        "Remove duplicate lines": {
          "label": "Remove duplicate lines"
        },
        "Remove empty lines": {
          "label": "Remove empty lines"
        },
        "Remove blank lines": {
          "label": "Remove blank lines"
        },
        "Join lines with separator…": {
          "label": "Join lines with separator…"
        },
        "Split selection at separator…": {
          "label": "Split selection at separator…"
        },
        "Number lines…": {
          "label": "Number lines…"
        },
        "Surround selection with…": {
          "label": "Surround selection with…"
        },
        "Add text to line starts and ends…": {
          "label": "Add text to line starts and ends…"
        },
        "Reverse characters": {
          "label": "Reverse characters"
        }
      }
    },
    {
      "menu": "Search",
      "rows": {
        "Extract email addresses to a new tab": {
          "label": "Extract email addresses to a new tab"
        },
        "Extract links to a new tab": {
          "label": "Extract links to a new tab"
        },
        "Count duplicate lines to a new tab": {
          "label": "Count duplicate lines to a new tab"
        },
        "Word frequency to a new tab": {
          "label": "Word frequency to a new tab"
        },
        "Open link at caret": {
          "label": "Open link at caret"
        }
      }
    },
    {
      "menu": "Advanced",
      "rows": {
        "*text toolbox": [
          {
            "label": "Case",
            "children": [
              {
                "label": "Title Case"
              },
              {
                "label": "dot.case"
              },
              {
                "label": "path/case"
              },
              {
                "label": "Train-Case"
              },
              {
                "label": "Split identifiers into words"
              },
              {
                "label": "Capitalize each line"
              }
            ]
          },
          {
            "label": "Lines",
            "children": [
              {
                "label": "Sort lines ignoring case"
              },
              {
                "label": "Remove lines containing…"
              },
              {
                "label": "Keep only lines containing…"
              },
              {
                "label": "Remove lines matching regex…"
              },
              {
                "label": "Keep only lines matching regex…"
              },
              {
                "label": "Remove every Nth line…"
              },
              {
                "label": "Keep every Nth line…"
              },
              {
                "label": "Join every N lines…"
              },
              {
                "label": "Duplicate each line"
              },
              {
                "label": "Remove line number prefixes"
              },
              {
                "label": "Remove duplicate lines ignoring case"
              },
              {
                "label": "Keep only duplicated lines"
              },
              {
                "label": "Keep only unique lines"
              },
              {
                "label": "Pad lines to the same length"
              },
              {
                "label": "Truncate lines…"
              },
              {
                "label": "Lines to SQL IN list"
              },
              {
                "label": "Reverse words in each line"
              },
              {
                "label": "Sort words in each line"
              },
              {
                "label": "Remove duplicate words in each line"
              },
              {
                "label": "Align lines on…"
              }
            ]
          },
          {
            "label": "Whitespace and characters",
            "children": [
              {
                "label": "Trim both ends of each line"
              },
              {
                "label": "Collapse spaces"
              },
              {
                "label": "Remove all whitespace"
              },
              {
                "label": "Remove invisible characters"
              },
              {
                "label": "Reveal invisible characters"
              },
              {
                "label": "Remove control characters"
              },
              {
                "label": "Normalize Unicode (NFC)"
              },
              {
                "label": "Simplify Unicode (NFKC)"
              },
              {
                "label": "Remove ANSI color codes"
              },
              {
                "label": "Remove non-ASCII characters"
              },
              {
                "label": "Remove punctuation"
              },
              {
                "label": "Remove digits"
              }
            ]
          },
          {
            "label": "Encoding",
            "children": [
              {
                "label": "Base64URL encode"
              },
              {
                "label": "Base64URL decode"
              },
              {
                "label": "Base32 encode"
              },
              {
                "label": "Base32 decode"
              },
              {
                "label": "Text to binary"
              },
              {
                "label": "Binary to text"
              },
              {
                "label": "Domain to Punycode"
              },
              {
                "label": "Punycode to domain"
              },
              {
                "label": "Escape as a C or Java string"
              },
              {
                "label": "Unescape a C or Java string"
              },
              {
                "label": "Escape for SQL string"
              },
              {
                "label": "Quote as a PowerShell argument"
              },
              {
                "label": "Quote as a CSV field"
              },
              {
                "label": "Text to Unicode code points"
              },
              {
                "label": "Unicode code points to text"
              },
              {
                "label": "URL query to lines"
              },
              {
                "label": "Lines to URL query"
              }
            ]
          },
          {
            "label": "Numbers",
            "children": [
              {
                "label": "Add thousands separators"
              },
              {
                "label": "Remove thousands separators"
              },
              {
                "label": "Round numbers…"
              },
              {
                "label": "Add to every number…"
              },
              {
                "label": "Multiply every number…"
              },
              {
                "label": "Numbers to words"
              },
              {
                "label": "Numbers to Roman numerals"
              },
              {
                "label": "Roman numerals to numbers"
              },
              {
                "label": "Byte counts to KiB, MiB, GiB"
              },
              {
                "label": "Number statistics"
              },
              {
                "label": "Hex colors to rgb()"
              },
              {
                "label": "rgb() colors to hex"
              }
            ]
          },
          {
            "label": "Dates and times",
            "children": [
              {
                "label": "ISO dates to readable dates"
              },
              {
                "label": "Add days to dates…"
              },
              {
                "label": "Days between dates"
              },
              {
                "label": "Insert ISO date"
              },
              {
                "label": "Insert ISO date and time (UTC)"
              },
              {
                "label": "Insert Unix time"
              },
              {
                "label": "Insert time"
              }
            ]
          },
          {
            "label": "JSON and data",
            "children": [
              {
                "label": "Sort JSON keys"
              },
              {
                "label": "JSON to YAML"
              },
              {
                "label": "Flatten JSON to paths"
              },
              {
                "label": "JSON array to JSON Lines"
              },
              {
                "label": "JSON Lines to JSON array"
              },
              {
                "label": "CSV to TSV"
              },
              {
                "label": "TSV to CSV"
              },
              {
                "label": "Markdown table to CSV"
              },
              {
                "label": "Extract CSV column…"
              },
              {
                "label": "CSV to SQL INSERT…"
              },
              {
                "label": "JSON paths list"
              }
            ]
          },
          {
            "label": "Markdown",
            "children": [
              {
                "label": "Bulleted list"
              },
              {
                "label": "Numbered list"
              },
              {
                "label": "Task list"
              },
              {
                "label": "Remove list markers"
              },
              {
                "label": "Bold"
              },
              {
                "label": "Italic"
              },
              {
                "label": "Inline code"
              },
              {
                "label": "Strikethrough"
              },
              {
                "label": "Make link"
              },
              {
                "label": "Raise heading level"
              },
              {
                "label": "Lower heading level"
              },
              {
                "label": "Block quote"
              },
              {
                "label": "Code block"
              },
              {
                "label": "Table of contents"
              }
            ]
          },
          {
            "label": "Reports",
            "children": [
              {
                "label": "Character frequency"
              },
              {
                "label": "Line length statistics"
              },
              {
                "label": "Readability"
              },
              {
                "label": "Find non-ASCII characters"
              },
              {
                "label": "Find repeated words"
              }
            ]
          },
          {
            "label": "Extract",
            "children": [
              {
                "label": "Extract IP addresses"
              },
              {
                "label": "Extract numbers"
              },
              {
                "label": "Extract quoted strings"
              },
              {
                "label": "Extract hashtags and mentions"
              }
            ]
          },
          {
            "label": "Code",
            "children": [
              {
                "label": "Strip // and /* */ comments"
              },
              {
                "label": "Backslashes to forward slashes"
              },
              {
                "label": "Forward slashes to backslashes"
              },
              {
                "label": "Double the backslashes"
              },
              {
                "label": "Swap single and double quotes"
              },
              {
                "label": "Comment box"
              }
            ]
          },
          {
            "label": "Generators",
            "children": [
              {
                "label": "Insert random hex token"
              },
              {
                "label": "Insert number sequence…"
              },
              {
                "label": "Insert separator line"
              }
            ]
          }
        ]
      }
    }
  ],
  "convert": [
    {
      "menu": "Advanced",
      "rows": {
        "Encode selection as Base64": {
          "label": "Encode selection as Base64"
        },
        "Decode Base64 selection": {
          "label": "Decode Base64 selection"
        },
        "URL-encode selection": {
          "label": "URL-encode selection"
        },
        "Decode URL-encoded selection": {
          "label": "Decode URL-encoded selection"
        },
        "Encode HTML entities": {
          "label": "Encode HTML entities"
        },
        "Decode HTML entities": {
          "label": "Decode HTML entities"
        },
        "Encode as quoted-printable": {
          "label": "Encode as quoted-printable"
        },
        "Decode quoted-printable": {
          "label": "Decode quoted-printable"
        },
        "Convert text to hex bytes": {
          "label": "Convert text to hex bytes"
        },
        "Convert hex bytes to text": {
          "label": "Convert hex bytes to text"
        },
        "Escape non-ASCII as \\u": {
          "label": "Escape non-ASCII as \\u"
        },
        "Unescape \\u sequences": {
          "label": "Unescape \\u sequences"
        },
        "ROT13": {
          "label": "ROT13"
        },
        "Escape as a JSON string": {
          "label": "Escape as a JSON string"
        },
        "Make a URL slug": {
          "label": "Make a URL slug"
        },
        "Remove accents": {
          "label": "Remove accents"
        },
        "Straight quotes": {
          "label": "Straight quotes"
        },
        "Curly quotes": {
          "label": "Curly quotes"
        },
        "Escape regular expression characters": {
          "label": "Escape regular expression characters"
        },
        "Unescape regular expression characters": {
          "label": "Unescape regular expression characters"
        },
        "Strip HTML tags": {
          "label": "Strip HTML tags"
        },
        "CSV to Markdown table": {
          "label": "CSV to Markdown table"
        },
        "CSV to JSON": {
          "label": "CSV to JSON"
        },
        "JSON to CSV": {
          "label": "JSON to CSV"
        },
        "Encrypt with password…": {
          "label": "Encrypt with password…"
        },
        "Decrypt with password…": {
          "label": "Decrypt with password…"
        },
        "Compute SHA-1…": {
          "label": "Compute SHA-1…"
        },
        "Compute SHA-512…": {
          "label": "Compute SHA-512…"
        },
        "Unescape a JSON string": {
          "label": "Unescape a JSON string"
        },
        "Convert Unix time and dates": {
          "label": "Convert Unix time and dates"
        },
        "Calculate selection": {
          "label": "Calculate selection"
        },
        "Decode JWT…": {
          "label": "Decode JWT…"
        },
        "Convert integer to binary": {
          "label": "Convert integer to binary"
        },
        "Convert integer to octal": {
          "label": "Convert integer to octal"
        },
        "Convert integer to decimal": {
          "label": "Convert integer to decimal"
        },
        "Convert integer to hexadecimal": {
          "label": "Convert integer to hexadecimal"
        },
        "Compute selection SHA-256…": {
          "label": "Compute selection SHA-256…"
        }
      }
    }
  ],
  "sort": [
    {
      "menu": "Edit",
      "rows": {
        "Advanced sort…": {
          "label": "Advanced sort…"
        }
      }
    }
  ],
  "delimited": [
    {
      "menu": "Advanced",
      "rows": {
        "Preview delimited data…": {
          "label": "Preview delimited data…"
        },
        "Convert field separator…": {
          "label": "Convert field separator…"
        },
        "Delimited to fixed-width…": {
          "label": "Delimited to fixed-width…"
        },
        "Fixed-width to delimited…": {
          "label": "Fixed-width to delimited…"
        }
      }
    }
  ],
  "insert": [
    {
      "menu": "Edit",
      "rows": {
        "Insert date and time": {
          "label": "Insert date and time"
        },
        "Insert GUID": {
          "label": "Insert GUID"
        },
        "Insert random password…": {
          "label": "Insert random password…"
        },
        "Insert Lorem ipsum…": {
          "label": "Insert Lorem ipsum…"
        },
        "Insert file name": {
          "label": "Insert file name"
        },
        "Insert file at caret…": {
          "label": "Insert file at caret…"
        },
        "Insert literal character…": {
          "label": "Insert literal character…"
        },
        "Insert ASCII character…": {
          "label": "Insert ASCII character…"
        },
        "Insert color…": {
          "label": "Insert color…"
        },
        "Increment number at caret": {
          "label": "Increment number at caret"
        },
        "Decrement number at caret": {
          "label": "Decrement number at caret"
        },
        "Count words and lines…": {
          "label": "Count words and lines…"
        },
        "Character properties…": {
          "label": "Character properties…"
        }
      }
    },
    {
      "menu": "Settings",
      "rows": {
        "Display CSS color tooltips": {
          "label": " Display CSS color tooltips",
          "id": "Display CSS color tooltips"
        }
      }
    }
  ],
  "xml": [
    {
      "menu": "Advanced",
      "rows": {
        "Inspect XML…": {
          "label": "Inspect XML…"
        },
        "Format XML": {
          "label": "Format XML"
        },
        "Select XML element": {
          "label": "Select XML element"
        },
        "Select XML element contents": {
          "label": "Select XML element contents"
        },
        "Rename XML element…": {
          "label": "Rename XML element…"
        },
        "Evaluate XPath…": {
          "label": "Evaluate XPath…"
        },
        "Copy XML XPath": {
          "label": "Copy XML XPath"
        }
      }
    }
  ],
  "formatcode": [
    {
      "menu": "Format",
      "rows": {
        "Format JSON or XML": {
          "label": "Format JSON or XML"
        },
        "Format HTML, CSS, or JavaScript": {
          "label": "Format HTML, CSS, or JavaScript"
        },
        "Format SQL": {
          "label": "Format SQL"
        },
        "Format Markdown table": {
          "label": "Format Markdown table"
        },
        "Minify JSON or XML": {
          "label": "Minify JSON or XML"
        },
        "Validate JSON or XML": {
          "label": "Validate JSON or XML"
        }
      }
    }
  ]
};
