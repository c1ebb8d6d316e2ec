/** Outline Markdown as plain text for clipboards and .txt files: marks removed, bullets kept as "•". */
export function markdownToPlainText(markdown: string): string {
  return markdown
    .replace(/^#{1,6}[ \t]*/gm, '')
    .replace(/^[ \t]*> ?/gm, '')
    .replace(/^([ \t]*)[-*+][ \t]+/gm, '$1• ')
    .replace(/\*\*([^*]+)\*\*/g, '$1')
    .replace(/\*([^*]+)\*/g, '$1')
    .replace(/_([^_]+)_/g, '$1')
    .replace(/`([^`]+)`/g, '$1')
    .replace(/\[([^\]]*)\]\(([^)]*)\)/g, '$1')
    .replace(/^-{3,}[ \t]*$/gm, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
