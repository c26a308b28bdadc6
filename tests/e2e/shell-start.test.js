// The program as it starts: its two windows, their pages from the own origin, and page storage
// that outlives the process.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDesktop, launchApp, prerequisites, waitFor, PAGES, PROGRAM } from './support/harness.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

describe('start-up', { skip }, () => {
    let desktop;
    before(async () => {
        desktop = await startDesktop();
    });
    after(async () => {
        await desktop?.stop();
    });

    it('creates both windows hidden, with the titles and sizes of their definitions', async () => {
        const app = await launchApp(desktop, { waitForPages: false });
        try {
            // The first sighting of the windows, long before a page can report ready.
            const [main, overlay] = await waitFor(
                async () => {
                    const windows = [await app.window('main'), await app.window('overlay')];
                    return windows.every(Boolean) && windows;
                },
                { timeout: 30000, interval: 20, what: 'both windows' },
            );
            assert.equal(main.title, 'Solvenna');
            assert.equal(overlay.title, 'Solvenna Overlay');
            assert.equal(main.mapped, false, 'main starts hidden');
            assert.equal(overlay.mapped, false, 'overlay starts hidden');
            assert.deepEqual([main.width, main.height], [700, 740]);
            assert.deepEqual([overlay.width, overlay.height, overlay.x, overlay.y], [390, 340, 40, 40]);

            const overlayProps = await app.windowProps('overlay');
            assert.match(overlayProps._NET_WM_STATE, /_NET_WM_STATE_ABOVE/);
            assert.match(overlayProps._NET_WM_STATE, /_NET_WM_STATE_SKIP_TASKBAR/);
            // Motif hints: flags 0x2 (decorations given), decorations 0.
            assert.match(overlayProps._MOTIF_WM_HINTS, /^0x2, 0x[0-9a-f]+, 0x0\b/);
            const depth = await desktop.x('xwininfo', '-id', overlay.id);
            assert.match(depth, /Depth: 32/, 'a transparent overlay has an alpha channel');
            const hints = await desktop.x('xprop', '-id', overlay.id, 'WM_NORMAL_HINTS');
            assert.match(hints, /program specified minimum size: 390 by 340/);
            assert.match(hints, /program specified maximum size: 390 by 340/);

            const mainProps = await app.windowProps('main');
            assert.doesNotMatch(mainProps._NET_WM_STATE ?? '', /SKIP_TASKBAR|ABOVE/);
            const mainHints = await desktop.x('xprop', '-id', main.id, 'WM_NORMAL_HINTS');
            assert.match(mainHints, /program specified minimum size: 540 by 520/);
        } finally {
            await app.stop();
        }
    });

    it('serves each page from solvenna://localhost/ with the bridge installed', async () => {
        const app = await launchApp(desktop);
        try {
            for (const [label, page] of Object.entries(PAGES)) {
                const facts = await app.evaluate(
                    label,
                    `({ href: location.href, origin: location.origin, secure: isSecureContext,
                        bridge: Object.keys(window.shellBridge).sort() })`,
                );
                assert.equal(facts.href, `solvenna://localhost${page}`);
                assert.equal(facts.origin, 'solvenna://localhost');
                assert.equal(facts.secure, true);
                assert.deepEqual(facts.bridge, ['emit', 'invoke', 'listen', 'startDragging']);
            }
            // Anything that is not a key of the page table fails to load.
            const missingPage = await app.evaluate(
                'main',
                `new Promise((resolve) => {
                    const s = document.createElement('script');
                    s.src = '/no-such-page.js';
                    s.onload = () => resolve('loaded');
                    s.onerror = () => resolve('failed');
                    document.head.append(s);
                })`,
            );
            assert.equal(missingPage, 'failed');
            // A page cannot navigate away from the own origin.
            await app.evaluate('main', `location.href = 'http://127.0.0.1:9/elsewhere'; true`);
            await new Promise((resolve) => setTimeout(resolve, 500));
            assert.equal(await app.evaluate('main', 'location.href'), 'solvenna://localhost/settings.html');
        } finally {
            await app.stop();
        }
    });

    it('keeps page storage in the identifier folder across a restart', async () => {
        const first = await launchApp(desktop);
        const dataDir = first.dataDir;
        const value = `kept-${Date.now()}`;
        try {
            await first.evaluate('main', `localStorage.setItem('e2e_persist', ${JSON.stringify(value)}); true`);
            // The overlay shares the storage of the main window's page.
            assert.equal(await first.evaluate('overlay', `localStorage.getItem('e2e_persist')`), value);
            await first.chooseTrayItem('quit');
            assert.deepEqual(await first.waitForExit(15000), { code: 0, signal: null });
        } finally {
            await first.stop();
        }
        const folders = fs.readdirSync(path.join(dataDir, 'data'));
        assert.ok(
            folders.some((name) => name.endsWith('solvenna')),
            `profile folder in ${folders}`,
        );

        const second = await launchApp(desktop, { dataDir });
        try {
            assert.equal(await second.evaluate('main', `localStorage.getItem('e2e_persist')`), value);
        } finally {
            await second.stop();
        }
    });

    it('keeps the last page-storage writes when ended by a termination signal', async () => {
        const first = await launchApp(desktop);
        const dataDir = first.dataDir;
        const value = `kept-${Date.now()}`;
        try {
            await first.evaluate('main', `localStorage.setItem('e2e_signal', ${JSON.stringify(value)}); true`);
            // Only the program itself, as a session end does; its web processes follow it.
            process.kill(first.pid, 'SIGTERM');
            // The signal still ends the process as a signal, after an orderly tear-down.
            assert.deepEqual(await first.waitForExit(15000), { code: null, signal: 'SIGTERM' });
        } finally {
            await first.stop();
        }

        const second = await launchApp(desktop, { dataDir });
        try {
            assert.equal(await second.evaluate('main', `localStorage.getItem('e2e_signal')`), value);
        } finally {
            await second.stop();
        }
    });
});

describe('start-up without a display', { skip: fs.existsSync(PROGRAM) ? false : `missing ${PROGRAM}` }, () => {
    it('ends with exit code 101 and one line on standard error', async () => {
        const home = fs.mkdtempSync(path.join(os.tmpdir(), 'solvenna-nodisplay-'));
        const result = await new Promise((resolve) => {
            execFile(
                PROGRAM,
                [],
                {
                    timeout: 30000,
                    env: {
                        PATH: process.env.PATH,
                        HOME: home,
                        XDG_DATA_HOME: path.join(home, 'data'),
                        QT_QPA_PLATFORM: 'xcb',
                        DISPLAY: ':65000',
                        QTWEBENGINE_DISABLE_SANDBOX: '1',
                    },
                },
                (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }),
            );
        });
        fs.rmSync(home, { recursive: true, force: true });
        assert.equal(result.code, 101);
        assert.equal(result.stdout, '');
        const lines = result.stderr.split('\n').filter(Boolean);
        assert.equal(lines.length, 1, result.stderr);
        assert.match(lines[0], /^error while running Solvenna: ./);
    });
});
