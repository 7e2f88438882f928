// Events on a time line over several runs: each named event's times gathered run by run, then
// printed as a Markdown table of medians (min–max), earliest median first.
export class Timeline {
  constructor() {
    this.rows = new Map();
  }

  add(name, ms) {
    if (!this.rows.has(name)) this.rows.set(name, []);
    this.rows.get(name).push(ms);
  }

  print(heading) {
    const out = [...this.rows].map(([name, xs]) => [median(xs),
      `| ${name} | ${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}) |`]);
    out.sort((a, b) => a[0] - b[0]);
    console.log(`| ${heading} | ms |\n|---|---|`);
    for (const [, line] of out) console.log(line);
  }
}

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}
