// Zoom input leaves both pages at their own scale: the console's layout and the overlay's
// fixed-size cards are drawn for a scale of 1.
//
// A pinch cannot be driven here: Xvfb's input extension has no touchpad gestures and no
// multi-touch, and a pinch synthesised through the DevTools protocol crashes this web engine.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, launchApp, prerequisites, waitFor } from './support/harness.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

// Each input, then a plain input of the same device that the page must see: once it has, the
// input before it has been handled.
const INPUTS = [
    {
        name: 'Ctrl + wheel up',
        zoom: ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'],
        device: 'wheel',
    },
    {
        name: 'Ctrl + wheel down',
        zoom: ['keydown', 'ctrl', 'click', '5', 'click', '5', 'keyup', 'ctrl'],
        device: 'wheel',
    },
    { name: 'Ctrl + plus', zoom: ['key', 'ctrl+plus', 'ctrl+plus'], device: 'key' },
    { name: 'Ctrl + minus', zoom: ['key', 'ctrl+minus', 'ctrl+minus'], device: 'key' },
    { name: 'Ctrl + 0', zoom: ['key', 'ctrl+0'], device: 'key' },
];
const MARKER = { wheel: ['click', '5'], key: ['key', 'shift'] };

const SCALE = `({ devicePixelRatio, innerWidth, pinch: visualViewport.scale })`;

describe('zoom input', { skip }, () => {
    let desktop;
    let app;
    before(async () => {
        desktop = await startDesktop();
        app = await launchApp(desktop);
        await waitFor(async () => (await app.window('main'))?.mapped, { timeout: 20000, what: 'the main window' });
        // The overlay takes input only while it is interactive (its edit mode).
        const shown = await app.invoke('main', 'show_overlay', { interactive: true });
        assert.equal(shown.ok, true, shown.error);
        await waitFor(async () => (await app.window('overlay'))?.mapped, { what: 'the overlay window' });
    });
    after(async () => {
        await app?.stop();
        await desktop?.stop();
    });

    // A point of the window that the other window does not cover.
    const POINTER = {
        main: (w) => [w.clientX + w.width - 60, w.clientY + w.height - 60],
        overlay: (w) => [w.clientX + Math.round(w.width / 2), w.clientY + Math.round(w.height / 2)],
    };

    for (const label of ['main', 'overlay']) {
        it(`leaves the ${label} page at its own scale`, async () => {
            const window = await app.window(label);
            await app.evaluate(
                label,
                `(() => {
                    window.__plain = { wheel: 0, key: 0 };
                    addEventListener('wheel', (e) => { if (!e.ctrlKey) window.__plain.wheel += 1; }, { capture: true, passive: true });
                    addEventListener('keydown', (e) => { if (e.key === 'Shift') window.__plain.key += 1; }, true);
                })()`,
            );
            await desktop.x('xdotool', 'mousemove', ...POINTER[label](window).map(String));
            await desktop.x('xdotool', 'windowactivate', '--sync', window.id);
            await waitFor(() => app.evaluate(label, 'document.hasFocus()'), { what: `${label} to take the keyboard` });
            const before = await app.evaluate(label, SCALE);
            assert.deepEqual(before, { devicePixelRatio: 1, innerWidth: window.width, pinch: 1 });

            for (const input of INPUTS) {
                const seen = await app.evaluate(label, `window.__plain.${input.device}`);
                await desktop.x('xdotool', ...input.zoom);
                await desktop.x('xdotool', ...MARKER[input.device]);
                await waitFor(() => app.evaluate(label, `window.__plain.${input.device} > ${seen}`), {
                    what: `the plain ${input.device} input after ${input.name} to reach the ${label} page`,
                });
                // A change of scale reaches the page's layout with the next frames.
                await app.evaluate(label, `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`);
                assert.deepEqual(await app.evaluate(label, SCALE), before, `${input.name} on the ${label} page`);
            }
        });
    }
});
