// The bytes a text takes in an encoding, byte-order mark included. Kept free
// of imports and of platform calls: the script host bundles it too.

export function encodedLength(text: string, encoding: string): number {
  if (encoding.startsWith("utf16")) return text.length * 2 + (encoding.endsWith("-no-bom") ? 0 : 2);
  let bytes = 0;
  let points = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    points++;
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  if (encoding.startsWith("utf32")) return points * 4 + 4;
  if (encoding === "utf8") return bytes;
  if (encoding === "utf8-bom") return bytes + 3;
  return points;
}
