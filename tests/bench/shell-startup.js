// Start → main window shown: how long the real program takes until its main window is mapped
// (the console reports ready from a drawn frame; the start-up fallback would show it at 2 s).
// Usage: node tests/bench/shell-startup.js [runs=5]
import { startDesktop, launchApp, waitFor } from '../e2e/support/harness.js';

const runs = Number(process.argv[2] ?? 5);
const desktop = await startDesktop();
const figures = [];
const afterCreation = [];
try {
    for (let run = 0; run < runs; run += 1) {
        const started = performance.now();
        const app = await launchApp(desktop, { waitForPages: false });
        try {
            // The windows are created right before the start-up fallback's 2 s begin, so a
            // created → shown time under 2 s means the page's ready report showed the window.
            await waitFor(async () => await app.window('main'), {
                timeout: 30000,
                interval: 10,
                what: 'the main window',
            });
            const created = performance.now();
            await waitFor(async () => (await app.window('main'))?.mapped, {
                timeout: 30000,
                interval: 10,
                what: 'the main window shown',
            });
            figures.push(performance.now() - started);
            afterCreation.push(performance.now() - created);
        } finally {
            await app.stop();
        }
    }
} finally {
    await desktop.stop();
}
function report(what, values) {
    values.sort((a, b) => a - b);
    const median = values[Math.floor(values.length / 2)];
    console.log(
        `${what}, ${runs} runs: min ${values[0].toFixed(0)} ms, ` +
            `median ${median.toFixed(0)} ms, max ${values.at(-1).toFixed(0)} ms`,
    );
}
report('start → main window shown', figures);
report('main window created → shown', afterCreation);
