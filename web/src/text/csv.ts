// Simple CSV: a character-by-character reader with one separator, and the
// writer that quotes only the fields that need it.

/** Records of the text; empty lines are skipped. Fails when the text ends inside quotes. */
export function readSimpleCsv(text: string, separator = ","): string[][] {
  const records: string[][] = [];
  let record: string[] = [];
  let field = "";
  let quoted = false;
  let fieldStart = true;
  let lineHadText = false;
  const endField = () => {
    record.push(field);
    field = "";
    fieldStart = true;
  };
  const endRecord = () => {
    endField();
    if (lineHadText) records.push(record);
    record = [];
    lineHadText = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        field += ch;
      }
      continue;
    }
    if (ch === "\n" || ch === "\r") {
      if (ch === "\r" && text[i + 1] === "\n") i++;
      endRecord();
      continue;
    }
    lineHadText = true;
    if (ch === '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else if (ch === separator) {
      endField();
    } else {
      field += ch;
      fieldStart = false;
    }
  }
  if (quoted) throw new Error("A quoted field isn’t closed.");
  if (lineHadText) endRecord();
  return records;
}

export function csvField(field: string, separator = ","): string {
  return field.includes(separator) || /["\r\n]/.test(field) ? `"${field.replaceAll('"', '""')}"` : field;
}

export function writeCsv(records: readonly (readonly string[])[], separator = ","): string {
  return records.map((r) => r.map((f) => csvField(f, separator)).join(separator)).join("\n");
}
