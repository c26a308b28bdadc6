// One program per profile folder: a second start hands over to the program that runs on the
// folder already (its main window comes up) and ends, a hung program is not joined, programs on
// other folders run side by side, and a killed program leaves nothing that blocks the next start.
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchApp, prerequisites } from './support/harness.js';
import { startProgramSession, waitIn, waitFor, saveSettings } from './support/program-session.js';

const missing = prerequisites();
const CAPTURE = '_SOLVENNA_CAPTURE_EXCLUDED';

describe(
    'a second start on the same profile folder',
    { skip: missing.length ? `missing: ${missing.join(', ')}` : false },
    () => {
        let s;
        let stored;
        const app = () => s.app;
        const desktop = () => s.desktop;
        const waitMapped = (label, state, what) =>
            waitFor(async () => (await app().window(label))?.mapped === state, { timeout: 10000, what });
        const storedNow = () =>
            app().evaluate(
                'main',
                `({ settings: JSON.parse(localStorage.getItem('solvenna_settings_v1')),
                    words: JSON.parse(localStorage.getItem('solvenna_personal_words_v1')) })`,
            );
        const trayIconCount = async () => (await desktop().trayIcons()).length;
        // The running program is unharmed: same storage, one tray icon, its bridge answers.
        const assertFirstUntouched = async () => {
            assert.equal(app().exit, null, 'the first program still runs');
            assert.deepEqual(await storedNow(), stored);
            assert.equal(await trayIconCount(), 1);
            assert.deepEqual(await app().invoke('main', 'app.name'), { ok: true, value: 'Solvenna' });
        };
        const startAgain = (options = {}) =>
            launchApp(desktop(), { dataDir: app().dataDir, waitForPages: false, ...options });

        before(async () => {
            s = await startProgramSession();
            await waitMapped('main', true, 'the main window');
            await saveSettings(app(), {
                passcode: 'ostrel',
                tiktokId: 'streamer_twice',
                apiBase: s.service.url,
                tfUrl: s.chat.url,
            });
            await app().evaluate(
                'main',
                `(() => {
                    document.getElementById('inp-personal-word').value = 'ほんみょう';
                    document.getElementById('btn-add-personal').click();
                })()`,
            );
            await waitIn(app(), 'main', `localStorage.getItem('solvenna_personal_words_v1')?.includes('ほんみょう')`);
            stored = await storedNow();
        });
        after(async () => {
            await s?.stop();
        });

        test('shows the main window of the program in the tray and ends with exit code 0', async () => {
            await app().closeWindow('main');
            await waitMapped('main', false, 'the main window to hide');
            assert.equal(await trayIconCount(), 1);

            const second = await startAgain();
            try {
                assert.deepEqual(await second.waitForExit(10000), { code: 0, signal: null });
                assert.equal(second.stderr(), '');
            } finally {
                await second.stop();
            }
            await waitMapped('main', true, 'the first program to show its main window');
            await waitFor(async () => (await app().activeWindowLabel()) === 'main', { what: 'the focus on main' });
            assert.equal(Number((await app().windowProps('main'))[CAPTURE]), 1, 'shown with the stored exclusion');
            await assertFirstUntouched();
        });

        test('a program on another profile folder runs beside it', async () => {
            const other = await launchApp(desktop());
            try {
                await waitFor(async () => (await trayIconCount()) === 2, { what: 'two tray icons' });
                assert.equal(other.exit, null);
                assert.deepEqual(await other.invoke('main', 'app.name'), { ok: true, value: 'Solvenna' });
                assert.equal(app().exit, null);
            } finally {
                await other.stop();
            }
            await waitFor(async () => (await trayIconCount()) === 1, { what: 'the other tray icon to go' });
        });

        test('a program that does not answer is not joined: one line on standard error, exit code 101', async () => {
            process.kill(app().pid, 'SIGSTOP');
            let result;
            let stderr;
            try {
                const second = await startAgain();
                try {
                    result = await second.waitForExit(20000);
                    stderr = second.stderr();
                } finally {
                    await second.stop();
                }
            } finally {
                process.kill(app().pid, 'SIGCONT');
            }
            assert.deepEqual(result, { code: 101, signal: null });
            const lines = stderr.split('\n').filter(Boolean);
            assert.equal(lines.length, 1, stderr);
            assert.match(
                lines[0],
                /^error while running Solvenna: Solvenna already runs on this page storage folder and did not answer: /,
            );
            await assertFirstUntouched();
        });

        test('after SIGKILL the next start runs on the folder, reads what was stored and answers later starts', async () => {
            // What a crash can keep is what the storage has written out: wait for it on disk.
            const storage = path.join(app().dataDir, 'data');
            await waitFor(() => storageHolds(storage, 'streamer_twice'), {
                timeout: 30000,
                what: 'the settings on disk',
            });
            const dataDir = app().dataDir;
            process.kill(app().pid, 'SIGKILL');
            assert.deepEqual(await app().waitForExit(10000), { code: null, signal: 'SIGKILL' });
            await app().stop();

            s.app = await launchApp(desktop(), { dataDir });
            await waitMapped('main', true, 'the main window after the start');
            assert.deepEqual(await storedNow(), stored);
            assert.deepEqual(
                await app().evaluate(
                    'main',
                    `['inp-passcode', 'inp-tiktok-id'].map((id) => document.getElementById(id).value)`,
                ),
                ['ostrel', 'streamer_twice'],
            );

            // The killed program's socket is gone with it: this one listens in its place.
            const third = await startAgain();
            try {
                assert.deepEqual(await third.waitForExit(10000), { code: 0, signal: null });
            } finally {
                await third.stop();
            }
            await assertFirstUntouched();
        });

        test('a start that finds the folder held without an answer runs once the holder lets go', async () => {
            // A program on its way out: its loop has ended, so it answers no more, and it lets go
            // of the folder once its page storage is written.
            const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvenna-home-'));
            const folder = path.join(dataDir, 'data', 'jp.solvenna.solvenna');
            fs.mkdirSync(folder, { recursive: true });
            const holder = spawn('flock', ['-x', path.join(folder, 'solvenna.lock'), '-c', 'echo held; sleep 2']);
            let next;
            try {
                await once(holder.stdout, 'data');
                next = await launchApp(desktop(), { dataDir });
                assert.equal(next.exit, null);
                assert.deepEqual(await next.invoke('main', 'app.name'), { ok: true, value: 'Solvenna' });
            } finally {
                holder.kill();
                await next?.stop();
                fs.rmSync(dataDir, { recursive: true, force: true });
            }
        });
    },
);

// True when a file below `folder` contains `text` (page storage writes strings as Latin-1 when
// they fit).
function storageHolds(folder, text) {
    const needle = Buffer.from(text, 'latin1');
    const stack = [folder];
    while (stack.length) {
        const dir = stack.pop();
        for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
            const full = path.join(dir, entry.name);
            if (entry.isDirectory()) stack.push(full);
            else if (entry.isFile() && fs.readFileSync(full).includes(needle)) return true;
        }
    }
    return false;
}
