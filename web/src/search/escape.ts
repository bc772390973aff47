// Literal text inside a regular expression. Only the characters that are
// special where they stand are escaped: under the Unicode flag an escaped
// character that is not special ("\-" outside a set, "\a") is an error.

/** Escapes \ ^ $ . * + ? ( ) [ ] { } | for use outside a character set. */
export const escapeRegex = (text: string): string => text.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&");

/** Escapes \ [ ] ^ - for use inside a character set. */
export const escapeInSet = (text: string): string => text.replace(/[\\[\]^-]/g, "\\$&");
