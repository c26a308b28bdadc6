// Where the overlay stands, in the physical pixels of the X server: on two monitors of
// different scale (a laptop at 150 % with a monitor at 100 % to its right), and on one screen
// when the requested place is off it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, launchApp, prerequisites, waitFor } from './support/harness.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

async function startOn(desktopOptions, env) {
    const desktop = await startDesktop(desktopOptions);
    try {
        return { desktop, app: await launchApp(desktop, { env }) };
    } catch (error) {
        await desktop.stop();
        throw error;
    }
}

// Waits until the X server has the overlay mapped with its frame at `x`, `y`.
function overlayAt(app, [x, y]) {
    return waitFor(
        async () => {
            const overlay = await app.window('overlay');
            return overlay.mapped && overlay.x === x && overlay.y === y && overlay;
        },
        { what: `the overlay at ${x}, ${y}` },
    );
}

describe('overlay position on monitors of different scale', { skip }, () => {
    let session;
    let app;
    before(async () => {
        session = await startOn(
            {
                width: 3200,
                height: 1200,
                monitors: [
                    { name: 'laptop', x: 0, y: 0, width: 1600, height: 1200 },
                    { name: 'monitor', x: 1600, y: 0, width: 1600, height: 1200 },
                ],
            },
            { QT_SCREEN_SCALE_FACTORS: 'laptop=1.5;monitor=1' },
        );
        app = session.app;
        assert.deepEqual(await app.invoke('main', 'show_overlay', { interactive: false }), { ok: true, value: null });
        await waitFor(async () => (await app.window('overlay')).mapped, { what: 'the overlay shown' });
    });
    after(async () => {
        await session?.app.stop();
        await session?.desktop.stop();
    });

    it('moves to, reports and returns to the same physical pixel on either monitor', async () => {
        // Places on the laptop are multiples of its scale: Qt keeps positions in whole logical
        // pixels there, so only those are reachable.
        for (const place of [
            [2000, 300],
            [300, 450],
            [1603, 1],
            [1200, 600],
        ]) {
            const what = `at ${place}`;
            assert.deepEqual(await app.invoke('main', 'set_overlay_position', { x: place[0], y: place[1] }), {
                ok: true,
                value: null,
            });
            await overlayAt(app, place);
            const answer = await app.invoke('overlay', 'get_overlay_position');
            assert.deepEqual(answer, { ok: true, value: place }, what);
            const outer = await app.invoke('overlay', 'window.outer_position');
            assert.deepEqual(outer, { ok: true, value: { x: place[0], y: place[1] } }, what);

            // What a page stores from the answer puts the overlay back on the same pixel.
            assert.deepEqual(
                await app.invoke('main', 'set_overlay_position', { x: answer.value[0], y: answer.value[1] }),
                {
                    ok: true,
                    value: null,
                },
            );
            await overlayAt(app, place);
            assert.deepEqual(await app.invoke('overlay', 'get_overlay_position'), { ok: true, value: place }, what);
        }
    });
});

describe('the overlay is never shown where no screen shows it', { skip }, () => {
    const width = 1600;
    const height = 1200;
    let session;
    let app;
    before(async () => {
        session = await startOn({ width, height });
        app = session.app;
    });
    after(async () => {
        await session?.app.stop();
        await session?.desktop.stop();
    });

    const place = (x, y) => app.invoke('main', 'set_overlay_position', { x, y });
    const hide = async () => {
        await app.invoke('overlay', 'hide_overlay');
        await waitFor(async () => !(await app.window('overlay')).mapped, { what: 'the overlay hidden' });
    };
    // The overlay once mapped, where the X server and the shell agree it stands.
    const shownAt = () =>
        waitFor(
            async () => {
                const overlay = await app.window('overlay');
                const answer = await app.invoke('overlay', 'get_overlay_position');
                if (overlay.mapped && overlay.x === answer.value[0] && overlay.y === answer.value[1]) return overlay;
                // Kept as the last error, so that a timeout says where things stood.
                throw new Error(`mapped ${overlay.mapped} at ${overlay.x}, ${overlay.y}; answer ${answer.value}`);
            },
            { what: 'the overlay shown where get_overlay_position says' },
        );
    const shows = {
        show_overlay: ['main', 'show_overlay', { interactive: false }],
        set_overlay_interactive: ['main', 'set_overlay_interactive', { interactive: true }],
        'window.show': ['overlay', 'window.show', {}],
    };

    it('brings a place off the screen back to the defined place before showing', async () => {
        for (const [x, y, show] of [
            [10000, 5000, 'show_overlay'],
            [-5000, 100, 'show_overlay'],
            [100, -2000, 'show_overlay'],
            [width - 1, height - 1, 'show_overlay'],
            [10000, 5000, 'set_overlay_interactive'],
            [-5000, 100, 'window.show'],
        ]) {
            const what = `${x}, ${y} then ${show}`;
            assert.deepEqual(await place(x, y), { ok: true, value: null }, what);
            assert.deepEqual(await app.invoke(...shows[show]), { ok: true, value: null }, what);
            const overlay = await shownAt();
            const seen =
                Math.max(0, Math.min(overlay.x + overlay.width, width) - Math.max(overlay.x, 0)) *
                Math.max(0, Math.min(overlay.y + overlay.height, height) - Math.max(overlay.y, 0));
            assert.ok(seen * 4 >= overlay.width * overlay.height, `${what}: ${seen} square pixels on the screen`);
            assert.deepEqual([overlay.x, overlay.y], [40, 40], what);
            await hide();
        }
    });

    it('keeps a place on the screen to the pixel across hide and show', async () => {
        for (const [x, y] of [
            [613, 411],
            [width - 300, height - 250],
        ]) {
            assert.deepEqual(await place(x, y), { ok: true, value: null });
            for (let round = 0; round < 2; round += 1) {
                await app.invoke(...shows.show_overlay);
                const overlay = await shownAt();
                assert.deepEqual([overlay.x, overlay.y], [x, y], `round ${round}`);
                await hide();
            }
        }
    });
});
