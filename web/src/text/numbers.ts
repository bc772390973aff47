// Numbers in messages and the status bar: one grouping rule and one form for byte offsets.

const grouping = new Intl.NumberFormat("en-US");

/** "12,345": digits grouped in threes. */
export function grouped(value: number): string {
  return grouping.format(value);
}

/** "0x1F": a byte offset in upper-case hexadecimal. */
export function hexOffset(value: number): string {
  return `0x${value.toString(16).toUpperCase()}`;
}
