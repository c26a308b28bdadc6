// The program ended by the system rather than by its tray: termination signals as a closed
// terminal or a session end sends them, a signal that was ignored at start, and the Windows
// session end. What the pages stored in their last moments must be there at the next start.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, launchApp, prerequisites, PROGRAM, ROOT } from './support/harness.js';

// The program with a test-only way to end its session as Windows does (tests/cpp/session_end).
const SESSION_END_PROGRAM = path.join(ROOT, 'build', 'tests', 'solvenna_session_end');

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function store(app, value) {
    await app.evaluate('main', `localStorage.setItem('e2e_last_words', ${JSON.stringify(value)}); true`);
}

async function stored(app) {
    return app.evaluate('main', `localStorage.getItem('e2e_last_words')`);
}

// The signals this process ignores, from /proc: bit n - 1 stands for signal n.
function ignoredSignals(pid) {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return BigInt(`0x${/^SigIgn:\s*([0-9a-f]+)$/m.exec(status)[1]}`);
}

describe('ending from outside', { skip }, () => {
    let desktop;
    before(async () => {
        desktop = await startDesktop();
    });
    after(async () => {
        await desktop?.stop();
    });

    it('keeps what was stored when a second signal comes while the program ends', async () => {
        // A closed terminal sends SIGHUP twice, a few milliseconds apart; a session end may
        // follow a SIGHUP with a SIGTERM.
        const sequences = [
            ['SIGHUP', 'SIGHUP'],
            ['SIGHUP', 'SIGTERM'],
        ];
        let app = await launchApp(desktop);
        const dataDir = app.dataDir;
        let expected = null;
        try {
            for (const [first, second] of sequences) {
                for (let round = 1; round <= 3; round += 1) {
                    const what = `${first} then ${second}, round ${round}`;
                    if (expected !== null) assert.equal(await stored(app), expected, `before ${what}`);
                    expected = `${first}-${second}-${round}-${Date.now()}`;
                    await store(app, expected);
                    // To the whole process group, the web engine's helpers included, as a
                    // terminal and a session end send them.
                    process.kill(-app.pid, first);
                    await sleep(5);
                    process.kill(-app.pid, second);
                    assert.deepEqual(await app.waitForExit(20000), { code: null, signal: first }, what);
                    await app.stop();
                    app = await launchApp(desktop, { dataDir });
                }
            }
            assert.equal(await stored(app), expected, 'after the last round');
        } finally {
            await app.stop();
        }
    });

    it('keeps running on SIGHUP when it was started with SIGHUP ignored', async () => {
        const app = await launchApp(desktop, { command: ['nohup', PROGRAM] });
        const sighup = 1n << 0n;
        try {
            process.kill(app.pid, 'SIGHUP');
            assert.deepEqual(await app.invoke('main', 'app.name'), { ok: true, value: 'Solvenna' });
            assert.equal(app.exit, null);
            assert.equal(ignoredSignals(app.pid) & sighup, sighup, 'SIGHUP is still ignored');
            await app.chooseTrayItem('quit');
            assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
        } finally {
            await app.stop();
        }
    });

    it(
        'keeps what was stored when Windows ends the session',
        { skip: fs.existsSync(SESSION_END_PROGRAM) ? false : `missing ${SESSION_END_PROGRAM}` },
        async () => {
            // Qt's handling of the end-session notice, then the process ended the moment the
            // notice returns, as Windows does; and the same notice with the process left to end
            // its loop on Qt's quit request, which must not tear anything down a second time.
            const cases = [
                { request: 'end-session', rounds: 2 },
                { request: 'end-session-notice-only', rounds: 1 },
            ];
            for (const { request, rounds } of cases) {
                let dataDir;
                for (let round = 1; round <= rounds; round += 1) {
                    const what = `${request}, round ${round}`;
                    const app = await launchApp(desktop, { dataDir, command: [SESSION_END_PROGRAM], stdin: true });
                    dataDir = app.dataDir;
                    const value = `${request}-${round}-${Date.now()}`;
                    try {
                        await store(app, value);
                        app.write(`${request}\n`);
                        assert.deepEqual(await app.waitForExit(20000), { code: 0, signal: null }, what);
                    } finally {
                        await app.stop();
                    }
                    const next = await launchApp(desktop, { dataDir });
                    try {
                        assert.equal(await stored(next), value, what);
                    } finally {
                        await next.stop();
                    }
                }
            }
        },
    );
});
