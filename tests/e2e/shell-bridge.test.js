// The shell as the pages and the user meet it: the page commands through the real bridge and
// their effects on the real windows, events between the pages, refused built-in operations,
// the tray, closing windows and quitting.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, prerequisites, waitFor } from './support/harness.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

const captureExcluded = async (app, label) => (await app.windowProps(label))._SOLVENNA_CAPTURE_EXCLUDED;

// Moves the pointer across the middle of the overlay and tells whether its page saw it.
async function overlayTakesMouse(session) {
    const { app, desktop } = session;
    const overlay = await app.window('overlay');
    await app.evaluate(
        'overlay',
        `window.__moves = 0;
        window.__onMove ??= addEventListener('mousemove', () => { window.__moves += 1; }) ?? true; true`,
    );
    const cx = overlay.clientX + Math.floor(overlay.width / 2);
    const cy = overlay.clientY + Math.floor(overlay.height / 2);
    await desktop.x('xdotool', 'mousemove', '0', String(desktop.height - 1));
    for (const dx of [0, 5, 10]) await desktop.x('xdotool', 'mousemove', String(cx + dx), String(cy));
    await new Promise((resolve) => setTimeout(resolve, 300));
    return (await app.evaluate('overlay', 'window.__moves')) > 0;
}

describe('shell bridge and window life cycle', { skip }, () => {
    let session;
    let app;
    before(async () => {
        session = await startSession();
        app = session.app;
        // The console reports ready on its own and the main window comes up.
        await waitFor(async () => (await app.window('main'))?.mapped, { what: 'the main window' });
    });
    after(async () => {
        await session?.stop();
    });

    it('answers the commands and their argument errors with the exact texts', async () => {
        const cases = [
            ['main', 'foo', {}, { ok: false, error: 'Command foo not found' }],
            [
                'main',
                'window_ready',
                {},
                {
                    ok: false,
                    error: 'invalid args `label` for command `window_ready`: command window_ready missing required key label',
                },
            ],
            [
                'overlay',
                'show_overlay',
                undefined,
                {
                    ok: false,
                    error: 'invalid args `interactive` for command `show_overlay`: command show_overlay missing required key interactive',
                },
            ],
            [
                'main',
                'set_overlay_position',
                { x: 1.5, y: 'bad' },
                {
                    ok: false,
                    error: 'invalid args `x` for command `set_overlay_position`: invalid type: floating point `1.5`, expected i32',
                },
            ],
            [
                'main',
                'set_overlay_position',
                { x: 2147483648, y: 0 },
                {
                    ok: false,
                    error: 'invalid args `x` for command `set_overlay_position`: invalid value: integer `2147483648`, expected i32',
                },
            ],
            ['main', 'set_overlay_position', { x: 12001, y: 0 }, { ok: false, error: 'position out of safe bounds' }],
            [
                'overlay',
                'set_overlay_position',
                { x: 0, y: -3001 },
                { ok: false, error: 'position out of safe bounds' },
            ],
            [
                'main',
                'set_overlay_position',
                { x: -2147483648, y: 0 },
                { ok: false, error: 'position out of safe bounds' },
            ],
            ['main', 'window_ready', { label: 'Main' }, { ok: true, value: null }],
            ['overlay', 'set_tray_tooltip', { text: 'Solvenna — 監視中' }, { ok: true, value: null }],
        ];
        for (const [label, name, args, expected] of cases) {
            assert.deepEqual(
                await app.invoke(label, name, args),
                expected,
                `${label}: ${name} ${JSON.stringify(args)}`,
            );
        }
    });

    it('shows, moves, protects and hides the overlay', async () => {
        assert.deepEqual(await app.invoke('overlay', 'window_ready', { label: 'overlay' }), { ok: true, value: null });
        assert.equal((await app.window('overlay')).mapped, false, 'window_ready leaves the overlay hidden');

        assert.deepEqual(await app.invoke('main', 'show_overlay', { interactive: false }), { ok: true, value: null });
        await waitFor(async () => (await app.window('overlay')).mapped, { what: 'the overlay shown' });
        assert.equal(await captureExcluded(app, 'overlay'), '1', 'excluded from capture as it appears');
        assert.equal(await overlayTakesMouse(session), false, 'click-through');
        assert.notEqual(await app.activeWindowLabel(), 'overlay', 'the overlay is not focused');

        assert.deepEqual(await app.invoke('main', 'set_overlay_interactive', { interactive: true }), {
            ok: true,
            value: null,
        });
        assert.equal(await overlayTakesMouse(session), true, 'takes the mouse in edit mode');

        assert.deepEqual(await app.invoke('main', 'set_overlay_position', { x: 300, y: 200 }), {
            ok: true,
            value: null,
        });
        await waitFor(
            async () => {
                const overlay = await app.window('overlay');
                return overlay.x === 300 && overlay.y === 200;
            },
            { what: 'the overlay at 300, 200' },
        );
        assert.deepEqual(await app.invoke('overlay', 'get_overlay_position'), { ok: true, value: [300, 200] });
        for (const [x, y] of [
            [12000, 6000],
            [-6000, -3000],
        ]) {
            assert.deepEqual(await app.invoke('main', 'set_overlay_position', { x, y }), { ok: true, value: null });
        }
        assert.deepEqual(await app.invoke('main', 'set_overlay_position', { x: 40, y: 40 }), { ok: true, value: null });

        assert.deepEqual(await app.invoke('main', 'set_content_protection', { enabled: false }), {
            ok: true,
            value: null,
        });
        assert.equal(await captureExcluded(app, 'overlay'), '0');
        assert.equal(await captureExcluded(app, 'main'), '0');
        assert.deepEqual(await app.invoke('main', 'show_overlay', { interactive: true }), { ok: true, value: null });
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal(await captureExcluded(app, 'overlay'), '0', 'a later show keeps capture allowed');
        assert.deepEqual(await app.invoke('main', 'set_content_protection', { enabled: true }), {
            ok: true,
            value: null,
        });
        assert.equal(await captureExcluded(app, 'overlay'), '1');
        assert.equal(await captureExcluded(app, 'main'), '1');

        assert.deepEqual(await app.invoke('overlay', 'hide_overlay'), { ok: true, value: null });
        await waitFor(async () => !(await app.window('overlay')).mapped, { what: 'the overlay hidden' });
    });

    it('shows and focuses the main window on window_ready', async () => {
        await app.closeWindow('main');
        await waitFor(async () => !(await app.window('main')).mapped, { what: 'the main window hidden' });
        assert.deepEqual(await app.invoke('main', 'window_ready', { label: 'main' }), { ok: true, value: null });
        await waitFor(async () => (await app.window('main')).mapped, { what: 'the main window shown' });
        await waitFor(async () => (await app.activeWindowLabel()) === 'main', { what: 'the main window focused' });
        assert.equal(await captureExcluded(app, 'main'), '1');
    });

    it('delivers every event to both pages in the order emitted, the emitter included', async () => {
        for (const label of ['main', 'overlay']) {
            await app.evaluate(
                label,
                `window.__events = [];
                shellBridge.listen('e2e:order', (e) => window.__events.push(e)).then(() => true)`,
            );
        }
        await app.evaluate(
            'overlay',
            `Promise.all([
            shellBridge.emit('e2e:order', { n: 1 }),
            shellBridge.emit('e2e:order', [2, 'two']),
            shellBridge.emit('e2e:order'),
        ]).then(() => true)`,
        );
        const expected = [
            { event: 'e2e:order', payload: { n: 1 } },
            { event: 'e2e:order', payload: [2, 'two'] },
            { event: 'e2e:order', payload: null },
        ];
        for (const label of ['main', 'overlay']) {
            const events = await waitFor(() => app.evaluate(label, 'window.__events.length >= 3 && window.__events'), {
                what: `events in ${label}`,
            });
            assert.deepEqual(events, expected, label);
        }
        // After unlisten the page hears no more of it.
        await app.evaluate(
            'main',
            `shellBridge.listen('e2e:once', () => { window.__once = (window.__once ?? 0) + 1; })
            .then(async (unlisten) => { await shellBridge.emit('e2e:once'); await unlisten();
                await shellBridge.emit('e2e:once'); return true; })`,
        );
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal(await app.evaluate('main', 'window.__once'), 1);
    });

    it('refuses the built-in operations the pages are not granted', async () => {
        for (const name of [
            'window.close',
            'window.destroy',
            'window.minimize',
            'window.maximize',
            'window.set_size',
            'window.set_title',
            'window.set_always_on_top',
            'app.exit',
        ]) {
            for (const label of ['main', 'overlay']) {
                assert.deepEqual(
                    await app.invoke(label, name, {}),
                    { ok: false, error: `Command ${name} not allowed by ACL` },
                    `${label}: ${name}`,
                );
            }
        }
        assert.deepEqual(await app.invoke('overlay', 'window.title'), { ok: true, value: 'Solvenna Overlay' });
        assert.deepEqual(await app.invoke('main', 'app.name'), { ok: true, value: 'Solvenna' });
        assert.equal((await app.window('main')).mapped, true, 'nothing happened to the window');
    });

    it("moves the page's own window with the pointer after startDragging", async () => {
        await app.invoke('main', 'show_overlay', { interactive: true });
        await waitFor(async () => (await app.window('overlay')).mapped, { what: 'the overlay shown' });
        const before = await app.window('overlay');
        await app.evaluate(
            'overlay',
            `window.__drag = null;
            addEventListener('mousedown', () => {
                window.__drag = shellBridge.startDragging().then(() => 'started', (error) => String(error));
            }, { once: true }); true`,
        );
        const { desktop } = session;
        await desktop.x(
            'xdotool',
            'mousemove',
            String(before.clientX + 100),
            String(before.clientY + 100),
            'mousedown',
            '1',
        );
        assert.equal(
            await waitFor(() => app.evaluate('overlay', 'window.__drag'), { what: 'the drag call' }),
            'started',
        );
        await desktop.x('xdotool', 'mousemove', String(before.clientX + 150), String(before.clientY + 130));
        await desktop.x('xdotool', 'mousemove', String(before.clientX + 250), String(before.clientY + 160));
        await desktop.x('xdotool', 'mouseup', '1');
        const moved = await waitFor(
            async () => {
                const answer = await app.invoke('overlay', 'get_overlay_position');
                return answer.value[0] !== before.x && answer.value;
            },
            { what: 'the overlay moved' },
        );
        assert.deepEqual(moved, [before.x + 150, before.y + 60]);
        await app.invoke('overlay', 'hide_overlay');
    });

    it('hides a window closed through the window manager and shows main again from the tray', async () => {
        await app.invoke('main', 'show_overlay', { interactive: true });
        await waitFor(async () => (await app.window('overlay')).mapped, { what: 'the overlay shown' });
        await app.closeWindow('overlay');
        await waitFor(async () => !(await app.window('overlay')).mapped, { what: 'the overlay hidden' });

        await app.closeWindow('main');
        await waitFor(async () => !(await app.window('main')).mapped, { what: 'the main window hidden' });
        // Both pages live on.
        assert.equal(await app.evaluate('main', 'document.readyState'), 'complete');

        await app.clickTray(1);
        await waitFor(async () => (await app.window('main')).mapped, { what: 'the main window shown by a tray click' });
    });

    it('sends "solvenna:tray-test" from the tray menu and quits with code 0', async () => {
        await app.evaluate(
            'overlay',
            `window.__trayTests = [];
            shellBridge.listen('solvenna:tray-test', (e) => window.__trayTests.push(e)).then(() => true)`,
        );
        await app.chooseTrayItem('test');
        const received = await waitFor(
            () => app.evaluate('overlay', 'window.__trayTests.length > 0 && window.__trayTests'),
            { what: 'the tray test event' },
        );
        assert.deepEqual(received, [{ event: 'solvenna:tray-test', payload: null }]);

        await app.chooseTrayItem('quit');
        assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
    });
});
