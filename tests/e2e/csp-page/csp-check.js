// CSP probe only: served from the page's own origin, so the policy lets it run. It records every
// refusal the web view reports, adds the attacks that need the test's server (a script and an
// image from another origin), and reports what happened to the probe's host.
(() => {
  const host = window.pellory;
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    violations.push({
      directive: e.effectiveDirective || e.violatedDirective,
      blocked: e.blockedURI,
      sample: e.sample || '',
    });
  });
  host.invoke('csp_report', { ran: 'page script' });

  const settled = (element) =>
    new Promise((resolve) => {
      element.addEventListener('load', () => resolve('load'));
      element.addEventListener('error', () => resolve('error'));
      setTimeout(() => resolve('timeout'), 5000);
    });

  window.addEventListener('load', async () => {
    const { origin } = await host.invoke('csp_config');
    const script = document.createElement('script');
    script.src = origin + '/evil.js';
    const image = document.createElement('img');
    image.hidden = true;
    image.src = origin + '/evil.png';
    const outcomes = [settled(script), settled(image)];
    document.body.append(script, image);
    const [scriptOutcome, imageOutcome] = await Promise.all(outcomes);
    // Violation events are queued as tasks: let them arrive.
    await new Promise((resolve) => setTimeout(resolve, 300));
    host.invoke('csp_report', {
      done: true,
      violations,
      script: scriptOutcome,
      image: imageOutcome,
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]') ? 'meta' : 'header',
    });
  });
})();
