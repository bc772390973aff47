// SQL literals and identifiers written by the text tools.

/** An optional minus, 0 or a digit 1 to 9 and at most 14 more, an optional fraction. */
const plainNumber = /^-?(?:0|[1-9]\d{0,14})(?:\.\d+)?$/;

/** A number stays as written; anything else in single quotes, inner quotes doubled. */
export function sqlLiteralOrQuoted(value: string): string {
  return plainNumber.test(value) ? value : `'${value.replaceAll("'", "''")}'`;
}

/** As above, and the empty value is NULL. */
export function sqlLiteral(value: string): string {
  return value === "" ? "NULL" : sqlLiteralOrQuoted(value);
}

/** Letters, digits and underscores not starting with a digit stay; others in double quotes. */
export function sqlIdentifier(name: string): string {
  return /^[A-Za-z_][A-Za-z0-9_]*$/.test(name) ? name : `"${name.replaceAll('"', '""')}"`;
}
