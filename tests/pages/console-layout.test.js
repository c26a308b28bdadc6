// The console's layout and look in Chromium, with screenshots of each tab and of the history
// saved under build/screenshots/ for a person to look at.
import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { SCREENSHOT_DIR } from './support/harness.js';
import { startRig, openConsole, until, waitForText, waitForCalls } from './support/console-page.js';

let rig;
before(async () => {
    rig = await startRig();
    await fs.mkdir(SCREENSHOT_DIR, { recursive: true });
});
after(async () => {
    await rig?.close();
});
beforeEach(() => rig.reset());

const shot = (page, name) => page.screenshot({ path: path.join(SCREENSHOT_DIR, `console-${name}.png`), fullPage: true });

describe('console layout', () => {
    it('uses the palette and the dot colours', async () => {
        const { page, close } = await openConsole(rig);
        try {
            const palette = {
                '--bg': '#ffffff',
                '--surface': '#f5f5f7',
                '--line': '#d2d2d7',
                '--line-soft': '#e8e8ed',
                '--ink': '#1d1d1f',
                '--muted': '#6e6e73',
                '--blue': '#0071e3',
                '--blue-hover': '#0077ed',
                '--ok': '#1a7f37',
                '--ok-bg': '#f1fbf4',
                '--warn': '#8a5300',
                '--warn-bg': '#fff9eb',
                '--danger': '#d70015',
                '--danger-bg': '#fff2f3',
            };
            const got = await page.evaluate(
                (names) => names.map((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim()),
                Object.keys(palette),
            );
            assert.deepEqual(got, Object.values(palette));
            const dots = await page.evaluate(() =>
                ['ok', 'warn', 'err'].map((level) => {
                    const dot = document.getElementById('dot-tf');
                    dot.className = `dot ${level}`;
                    const s = getComputedStyle(dot);
                    return [s.backgroundColor, s.width, s.height, s.flexShrink];
                }),
            );
            assert.deepEqual(dots, [
                ['rgb(34, 197, 94)', '8px', '8px', '0'],
                ['rgb(245, 158, 11)', '8px', '8px', '0'],
                ['rgb(239, 68, 68)', '8px', '8px', '0'],
            ]);
        } finally {
            await close();
        }
    });

    it('stays at most 660 px wide, centred, and draws a disabled primary button faded', async () => {
        const { page, close } = await openConsole(rig, { viewport: { width: 1200, height: 800 } });
        try {
            const box = await page.evaluate(() => {
                const r = document.querySelector('.app-shell').getBoundingClientRect();
                return { left: r.left, width: r.width, right: window.innerWidth - r.right };
            });
            assert.equal(box.width, 660);
            assert.ok(Math.abs(box.left - box.right) <= 1, JSON.stringify(box));
            await page.click('.tab-btn[data-tab="shared"]');
            const look = await page.$eval('#btn-add-word', (b) => [b.disabled, getComputedStyle(b).opacity, getComputedStyle(b).cursor]);
            assert.deepEqual(look, [true, '0.4', 'not-allowed']);
        } finally {
            await close();
        }
    });

    it('scrolls long histories and word lists inside their boxes', async () => {
        const words = Array.from({ length: 30 }, (_, i) => ({ word: `ながいことば${i}`, category: 'other', note: `メモ${i}` }));
        rig.svc.setWords(words);
        const { page, close } = await openConsole(rig);
        try {
            await waitForText(page, 'txt-words', '30件 同期済み');
            for (let i = 0; i < 8; i++) await page.click('#btn-test-alert');
            await until(page, () => document.querySelectorAll('.history-item').length === 8);
            const measure = (id) =>
                page.$eval(`#${id}`, (n) => [n.clientHeight, n.scrollHeight > n.clientHeight, getComputedStyle(n).overflowY]);
            const boxes = [await measure('history-list')];
            await page.click('.tab-btn[data-tab="shared"]');
            boxes.push(await measure('shared-word-list'));
            assert.deepEqual(boxes, [
                [170, true, 'auto'],
                [290, true, 'auto'],
            ]);
        } finally {
            await close();
        }
    });
});

describe('screenshots', () => {
    it('saves each tab and the history with alerts', async () => {
        const { page, errors, close } = await openConsole(rig, {
            personal: ['ほんみょう', 'じもとの駅'],
        });
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            await shot(page, 'home');

            await page.fill('#inp-demo-comment', 'しね');
            await page.click('#btn-demo-send');
            await waitForCalls(page, 'solvenna:alert');
            await page.click('#btn-test-alert');
            await waitForCalls(page, 'solvenna:alert', 2);
            await until(page, () => document.querySelectorAll('.history-item').length === 2);
            await page.locator('.card', { has: page.locator('#history-list') }).screenshot({
                path: path.join(SCREENSHOT_DIR, 'console-history.png'),
            });

            await page.click('.tab-btn[data-tab="shared"]');
            await page.fill('#inp-add-word', 'しねしね');
            await page.click('#inp-search-words');
            await shot(page, 'shared');

            await page.click('.tab-btn[data-tab="personal"]');
            await shot(page, 'personal');

            for (const name of ['home', 'history', 'shared', 'personal']) {
                const stat = await fs.stat(path.join(SCREENSHOT_DIR, `console-${name}.png`));
                assert.ok(stat.size > 0, name);
            }
            assert.deepEqual(errors, []);
        } finally {
            await close();
        }
    });
});
