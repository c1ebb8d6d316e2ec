/**
 * Escapes a value for use inside a double-quoted CSS string, so text from a theme file
 * or the service can never close the string and add rules of its own.
 */
export function cssString(value: string): string {
  let out = '"';
  for (const ch of String(value)) {
    const code = ch.codePointAt(0)!;
    if (ch === '"' || ch === '\\') out += '\\' + ch;
    else if (code < 0x20 || code === 0x7f) out += '\\' + code.toString(16) + ' ';
    else out += ch;
  }
  return out + '"';
}

/** A CSS url() with the address quoted and escaped. */
export function cssUrl(url: string): string {
  return `url(${cssString(url)})`;
}
