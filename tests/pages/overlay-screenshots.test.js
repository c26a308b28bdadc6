// Screenshots of the overlay over a dark and a light desktop, written to build/screenshots/.
// The page itself is see-through; the backdrop is the browser's default background behind it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { startStaticServer, launchBrowser, installFakeBridge, SCREENSHOT_DIR } from './support/harness.js';

const ALERTS = [
    {
        target: 'comment',
        categoryLabel: '暴力・死ね系',
        reason: '暴力的な表現',
        mode: 'ai',
        nickname: 'night_owl',
        snippet: 'お前を…（読むな）',
    },
    {
        target: 'name',
        categoryLabel: '個人NG',
        reason: '個人NGワード',
        mode: 'local_personal',
        nickname: '<b>荒らし</b>&co',
        snippet: 'こん…（読むな）',
    },
    {
        target: 'both',
        categoryLabel: '政治規制',
        reason: 'テスト通知（透過チェック）',
        mode: 'test',
        nickname: 'テスト視聴者',
        snippet: 'テスト…（読むな）',
    },
];

const BACKDROPS = {
    dark: { r: 17, g: 19, b: 24 },
    light: { r: 242, g: 242, b: 247 },
};

let server;
let browser;

before(async () => {
    server = await startStaticServer();
    browser = await launchBrowser();
    await fs.mkdir(SCREENSHOT_DIR, { recursive: true });
});

after(async () => {
    await browser?.close();
    await server?.close();
});

/** Reads one pixel of a PNG by decoding it in the page. */
function pixel(page, png, x, y) {
    return page.evaluate(
        async ([data, px, py]) => {
            const image = new Image();
            image.src = `data:image/png;base64,${data}`;
            await image.decode();
            const canvas = document.createElement('canvas');
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const [r, g, b] = context.getImageData(px, py, 1, 1).data;
            return { r, g, b };
        },
        [png.toString('base64'), x, y],
    );
}

/** Shows the overlay over one backdrop, saves the screenshot and samples two points. */
async function shoot(scene, backdropName) {
    const context = await browser.newContext({ viewport: { width: 390, height: 340 } });
    try {
        const page = await context.newPage();
        await installFakeBridge(page);
        const cdp = await context.newCDPSession(page);
        await cdp.send('Emulation.setDefaultBackgroundColorOverride', {
            color: { ...BACKDROPS[backdropName], a: 1 },
        });
        await page.goto(`${server.url}overlay.html`);
        await page.waitForFunction(() => window.__bridge.listeners.has('solvenna:edit-mode'));
        if (scene === 'edit') {
            await page.evaluate(() => window.__bridge.fire('solvenna:edit-mode', { editable: true }));
        }
        for (const alert of ALERTS) {
            await page.evaluate((a) => window.__bridge.fire('solvenna:alert', a), alert);
        }
        assert.equal(await page.locator('.alert-card').count(), 3);

        const png = await page.screenshot({ animations: 'disabled' });
        await fs.writeFile(path.join(SCREENSHOT_DIR, `overlay-${scene}-${backdropName}.png`), png);

        // A point of the frame's left padding, beside the cards, and one in the newest card's
        // bottom padding.
        const card = await page.locator('.alert-card').first().boundingBox();
        return {
            beside: await pixel(page, png, 4, Math.round(card.y + card.height / 2)),
            card: await pixel(page, png, Math.round(card.x + 20), Math.round(card.y + card.height - 5)),
        };
    } finally {
        await context.close();
    }
}

const spread = (a, b) => Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b));
const lightest = (p) => Math.min(p.r, p.g, p.b);

describe('overlay screenshots', () => {
    it('three cards: the desktop shows beside them, the cards cover it', async () => {
        const dark = await shoot('cards', 'dark');
        const light = await shoot('cards', 'light');
        assert.ok(spread(dark.beside, light.beside) > 150, `beside ${JSON.stringify([dark.beside, light.beside])}`);
        assert.ok(spread(dark.card, light.card) < 20, `card ${JSON.stringify([dark.card, light.card])}`);
        assert.ok(Math.max(dark.card.r, dark.card.g, dark.card.b) < 60, `card ${JSON.stringify(dark.card)}`);
    });

    it('edit mode: a light field covers the desktop behind the cards', async () => {
        const dark = await shoot('edit', 'dark');
        const light = await shoot('edit', 'light');
        for (const shot of [dark, light]) {
            assert.ok(lightest(shot.beside) > 190, `field ${JSON.stringify(shot.beside)}`);
        }
        assert.ok(spread(dark.card, light.card) < 20, `card ${JSON.stringify([dark.card, light.card])}`);
    });
});
