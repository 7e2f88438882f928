// Loads the daily tools' module once. Until it has loaded, a tool's key waits for it; after, the
// key acts at once, in its turn among the other keys (a dynamic import resolves a task later even
// when the module is there, so I then → would otherwise step before the panel closed).
let tools = null;
let loading = null;

export function loadDailyTools() {
  loading ??= import('./daily-tools.js').then((m) => {
    m.attachDailyTools();
    tools = m;
    return m;
  });
  return loading;
}

/** A function that runs the named daily tool. */
export function dailyTool(name) {
  return () => {
    if (tools) tools[name]();
    else void loadDailyTools().then((m) => m[name]());
  };
}
