const LANGUAGES = new Map<string, string>([
  ['js', 'javascript'],
  ['jsx', 'javascript'],
  ['ts', 'typescript'],
  ['tsx', 'typescript'],
  ['py', 'python'],
  ['rs', 'rust'],
  ['go', 'go'],
  ['java', 'java'],
  ['cpp', 'cpp'],
  ['c', 'c'],
  ['cs', 'csharp'],
  ['php', 'php'],
  ['rb', 'ruby'],
  ['swift', 'swift'],
  ['kt', 'kotlin'],
  ['scala', 'scala'],
  ['json', 'json'],
  ['xml', 'xml'],
  ['html', 'html'],
  ['htm', 'html'],
  ['css', 'css'],
  ['scss', 'scss'],
  ['sass', 'sass'],
  ['less', 'less'],
  ['md', 'markdown'],
  ['markdown', 'markdown'],
  ['yaml', 'yaml'],
  ['yml', 'yaml'],
  ['toml', 'toml'],
  ['ini', 'ini'],
  ['conf', 'ini'],
  ['sh', 'shell'],
  ['bash', 'shell'],
  ['zsh', 'shell'],
  ['fish', 'shell'],
  ['ps1', 'powershell'],
  ['sql', 'sql'],
  ['dockerfile', 'dockerfile'],
]);

/**
 * The editor language for a path: the text after its last "." (the whole
 * path when it has none), in lower case, looked up in the table.
 */
export function detectLanguage(path: string): string {
  const extension = path.split('.').pop()?.toLowerCase() ?? '';
  return LANGUAGES.get(extension) ?? 'plaintext';
}
