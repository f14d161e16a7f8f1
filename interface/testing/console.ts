// Tests must not print warnings or errors they did not ask for: a stray
// console.warn is usually a missing translation key or a Vue misuse.

type Level = 'warn' | 'error'

interface Allowance {
  level: Level
  pattern: RegExp | string
}

const allowances: Allowance[] = []
const unexpected: string[] = []

function matches(pattern: RegExp | string, text: string): boolean {
  return typeof pattern === 'string' ? text.includes(pattern) : pattern.test(text)
}

function render(args: unknown[]): string {
  return args
    .map((arg) => (arg instanceof Error ? `${arg.name}: ${arg.message}` : String(arg)))
    .join(' ')
}

/** Lets the current test print console lines of `level` matching `pattern`. */
export function allowConsole(level: Level, pattern: RegExp | string): void {
  allowances.push({ level, pattern })
}

export function recordConsole(level: Level, args: unknown[]): void {
  const text = render(args)
  if (!allowances.some((a) => a.level === level && matches(a.pattern, text))) {
    unexpected.push(`console.${level}: ${text}`)
  }
}

/** Clears the allowances and answers the lines that no allowance covered. */
export function takeUnexpectedConsole(): string[] {
  allowances.length = 0
  return unexpected.splice(0)
}
