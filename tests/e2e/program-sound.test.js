// The alert beep in the real program when nobody has touched the console: sound switched on in
// an earlier run, the program started again, no input at all, then the tray's test alert. The
// beep's audio context must run, or the streamer hears nothing.
//
// The harness drives the pages through the DevTools protocol with Runtime.evaluate, whose
// userGesture is never set, so nothing here gives the page a user activation; the test checks
// that the page has none before and after the alert.
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import { startProgramSession, waitFor, waitIn, chooseTrayItem, sleep } from './support/program-session.js';

const missing = prerequisites();

describe(
    'the alert beep without a user gesture',
    { skip: missing.length ? `missing: ${missing.join(', ')}` : false },
    () => {
        let s;

        before(async () => {
            s = await startProgramSession({ chat: false, service: false });
        });
        after(async () => {
            await s?.stop();
        });

        test('after a restart with sound on and no input, the test alert from the tray plays its beep', async () => {
            // Sound on, stored by the console's own switch.
            await s.app.evaluate(
                'main',
                `(() => { const box = document.getElementById('chk-sound'); if (!box.checked) box.click(); })()`,
            );
            await waitIn(s.app, 'main', `JSON.parse(localStorage.getItem('solvenna_settings_v1')).playSound === true`, {
                what: 'the sound setting to be stored',
            });

            const app = await s.restart();
            await waitFor(async () => (await app.window('main'))?.mapped, { what: 'the main window' });
            assert.equal(await app.evaluate('main', `document.getElementById('chk-sound').checked`), true);

            // Every audio context the page makes from now on, with each state it passes through.
            await app.evaluate(
                'main',
                `(() => {
                window.__contexts = [];
                const Base = window.AudioContext;
                window.AudioContext = class extends Base {
                    constructor(...args) {
                        super(...args);
                        const seen = { states: [this.state] };
                        window.__contexts.push(seen);
                        this.addEventListener('statechange', () => seen.states.push(this.state));
                    }
                };
            })()`,
            );
            const activation = `({ active: navigator.userActivation.isActive, hasBeenActive: navigator.userActivation.hasBeenActive })`;
            assert.deepEqual(await app.evaluate('main', activation), { active: false, hasBeenActive: false });

            await chooseTrayItem(app, 'test');
            await waitIn(app, 'main', 'window.__contexts.length === 1', { what: 'the beep to make its audio context' });
            // A context that is allowed to play starts running at once; give it ample time.
            await waitIn(app, 'main', `window.__contexts[0].states.includes('running')`, {
                timeout: 3000,
                what: 'the beep context to run',
            }).catch(() => {});
            await sleep(300);
            assert.deepEqual(
                await app.evaluate('main', `window.__contexts.map((c) => c.states.includes('running'))`),
                [true],
                `states of the beep's context: ${JSON.stringify(await app.evaluate('main', 'window.__contexts'))}`,
            );
            assert.deepEqual(await app.evaluate('main', activation), { active: false, hasBeenActive: false });
        });
    },
);
