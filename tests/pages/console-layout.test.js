// The console's layout and look in Chromium, with screenshots of each tab and of the history
// saved under build/screenshots/ for a person to look at.
import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { SCREENSHOT_DIR } from './support/harness.js';
import { startRig, openConsole, until, waitForText, waitForCalls, CATEGORY_OPTIONS } from './support/console-page.js';

let rig;
before(async () => {
    rig = await startRig();
    await fs.mkdir(SCREENSHOT_DIR, { recursive: true });
});
after(async () => {
    await rig?.close();
});
beforeEach(() => rig.reset());

const shot = (page, name) =>
    page.screenshot({ path: path.join(SCREENSHOT_DIR, `console-${name}.png`), fullPage: true });

describe('console layout', () => {
    // The document as served, before the script has touched it.
    const servedDocument = (page) =>
        page.evaluate(async () => {
            const doc = new DOMParser().parseFromString(await (await fetch('./settings.html')).text(), 'text/html');
            const byId = (id) => doc.getElementById(id);
            const text = (node) => node?.textContent.trim() ?? null;
            const labelOf = (id) => text(doc.querySelector(`label[for="${id}"]`));
            const control = (id) => {
                const n = byId(id);
                return [
                    labelOf(id),
                    n.tagName === 'INPUT' ? n.type : n.tagName.toLowerCase(),
                    n.getAttribute('placeholder'),
                    n.getAttribute('autocomplete'),
                    n.getAttribute('value'),
                    n.getAttribute('maxlength'),
                ];
            };
            const body = doc.body;
            return {
                head: {
                    lang: doc.documentElement.lang,
                    charset: doc.characterSet,
                    viewport: doc.querySelector('meta[name="viewport"]')?.content,
                    title: doc.title,
                    sheet: doc.head.querySelector('link[rel="stylesheet"]')?.getAttribute('href'),
                    bodyClass: body.className,
                    lastOfBody: [
                        body.lastElementChild.tagName,
                        body.lastElementChild.type,
                        body.lastElementChild.getAttribute('src'),
                    ],
                },
                shell: [...body.querySelector(':scope > .app-shell').children].map((n) => n.id || n.className),
                banner: [
                    byId('fatal-banner').className,
                    byId('fatal-banner').hidden,
                    byId('fatal-banner').style.marginBottom,
                ],
                header: [
                    text(doc.querySelector('.header .brand h1')),
                    text(doc.querySelector('.header .brand .sub')),
                    [
                        byId('btn-test-alert').closest('.btn-row') !== null,
                        byId('btn-test-alert').className,
                        text(byId('btn-test-alert')),
                    ],
                ],
                pills: [...doc.querySelectorAll('.status-bar > .status-pill')].map((p) => {
                    const [dot, txt] = p.querySelector('.value').children;
                    return [text(p.querySelector('.label')), dot.id, dot.className, txt.id, text(txt)];
                }),
                tabs: [...doc.querySelectorAll('.tabs > .tab-btn')].map((b) => [
                    b.dataset.tab,
                    text(b),
                    b.classList.contains('active'),
                ]),
                panels: [...doc.querySelectorAll('.tab-panel')].map((p) => [
                    p.id,
                    p.tagName.toLowerCase(),
                    p.classList.contains('active'),
                    [...p.querySelectorAll(':scope > .card')].map((c) => text(c.firstElementChild)),
                ]),
                controls: Object.fromEntries(
                    [
                        'inp-passcode',
                        'inp-tiktok-id',
                        'inp-api-base',
                        'inp-tf-url',
                        'inp-demo-nick',
                        'inp-demo-comment',
                        'inp-add-word',
                        'sel-add-cat',
                        'inp-add-note',
                        'inp-search-words',
                        'inp-personal-word',
                    ].map((id) => [id, control(id)]),
                ),
                buttons: ['btn-save-config', 'btn-demo-send', 'btn-add-word', 'btn-sync-words', 'btn-add-personal'].map(
                    (id) => [id, byId(id).className, text(byId(id)), byId(id).disabled],
                ),
                options: [...byId('sel-add-cat').options].map((o) => [o.value, o.textContent, o.selected]),
                toggles: [...doc.querySelectorAll('.toggle-list > .toggle-item')].map((item) => {
                    const box = item.querySelector('input[type="checkbox"]');
                    const small = item.querySelector('small');
                    return [box.id, text(small.parentElement).replace(text(small), ''), text(small), box.checked];
                }),
                hints: [...doc.querySelectorAll('.hint')].map((n) => [n.id, text(n)]),
                advanced: [
                    byId('inp-api-base').closest('details.advanced')?.open,
                    text(doc.querySelector('details.advanced > summary')),
                ],
                empty: ['txt-client-id', 'dup-preview', 'add-word-msg', 'shared-word-list', 'personal-word-list'].map(
                    (id) => [id, byId(id).className, byId(id).childNodes.length],
                ),
                history: [byId('history-list').className, byId('history-list').innerHTML.trim()],
                inlineLooks: [
                    byId('btn-add-word').parentElement.style.marginTop,
                    byId('inp-search-words').parentElement.style.marginBottom,
                    doc.querySelector('#tab-personal .card > .hint').style.cssText,
                ],
            };
        });

    it('serves the document with every id, class and fixed text in place', async () => {
        const { page, close } = await openConsole(rig);
        try {
            assert.deepEqual(await servedDocument(page), {
                head: {
                    lang: 'ja',
                    charset: 'UTF-8',
                    viewport: 'width=device-width, initial-scale=1',
                    title: 'Solvenna',
                    sheet: './styles.css',
                    bodyClass: 'settings-body',
                    lastOfBody: ['SCRIPT', 'module', './settings.js'],
                },
                shell: ['fatal-banner', 'header', 'status-bar', 'tabs', 'tab-home', 'tab-shared', 'tab-personal'],
                banner: ['notice-box err', true, '12px'],
                header: [
                    'Solvenna',
                    '×で閉じると右下トレイに常駐して監視を続けます',
                    [true, 'secondary', 'テスト通知'],
                ],
                pills: [
                    ['TikFinity Desktop', 'dot-tf', 'dot err', 'txt-tf', '未接続'],
                    ['ガードモード', 'dot-ai', 'dot warn', 'txt-ai', '未設定'],
                    ['Ostrel共有辞書', 'dot-words', 'dot warn', 'txt-words', '0件'],
                ],
                tabs: [
                    ['home', '監視と設定', true],
                    ['shared', '共有NG辞書', false],
                    ['personal', '個人NG', false],
                ],
                panels: [
                    [
                        'tab-home',
                        'section',
                        true,
                        [
                            '初期設定（初回のみ）',
                            '通知オプション',
                            '配信外デモテスト',
                            '直近のアラート履歴（最大20件）',
                        ],
                    ],
                    ['tab-shared', 'section', false, ['ワードを追加', '登録済みワード検索']],
                    ['tab-personal', 'section', false, ['自分専用の個人NGワード']],
                ],
                controls: {
                    'inp-passcode': ['Ostrel 合言葉', 'password', '合言葉を入力', 'off', null, null],
                    'inp-tiktok-id': ['自分の TikTok ID（半角英数）', 'text', 'your_tiktok_id', 'off', null, null],
                    'inp-api-base': ['API サーバー URL', 'text', null, null, null, null],
                    'inp-tf-url': ['TikFinity Event API URL', 'text', null, null, null, null],
                    'inp-demo-nick': ['投稿者名', 'text', null, null, 'テスト視聴者', null],
                    'inp-demo-comment': ['コメント', 'text', '例: てん あん もん って読んで！', null, null, null],
                    'inp-add-word': ['NGワード（2〜30文字）', 'text', '例: リストカット、天安門', null, null, null],
                    'sel-add-cat': ['カテゴリ', 'select', null, null, null, null],
                    'inp-add-note': [
                        '理由メモ（任意・40字以内）',
                        'text',
                        '例: 音声認識で即BANされた',
                        null,
                        null,
                        '40',
                    ],
                    'inp-search-words': [null, 'text', 'ワード・ひらがな・メモ・追加者IDで検索', null, null, null],
                    'inp-personal-word': [null, 'text', '2文字以上', null, null, null],
                },
                buttons: [
                    ['btn-save-config', 'primary', '保存して監視スタート', false],
                    ['btn-demo-send', 'secondary', '判定テスト', false],
                    ['btn-add-word', 'primary', '共有辞書に追加', true],
                    ['btn-sync-words', 'secondary', '更新', false],
                    ['btn-add-personal', 'primary', '追加', false],
                ],
                options: CATEGORY_OPTIONS,
                toggles: [
                    ['chk-edit-pos', '通知の位置を調整する', 'ONにすると青い枠が出てドラッグ移動できます', false],
                    [
                        'chk-content-protect',
                        '配信画面から隠す（透過保護）',
                        'ONで LIVE Studio / OBS の画面キャプチャに映らなくなります',
                        true,
                    ],
                    [
                        'chk-sound',
                        '通知音を鳴らす（上級者向け）',
                        'デフォルトOFF推奨（デスクトップ音声を配信に乗せている場合は音が漏れます）',
                        false,
                    ],
                ],
                hints: [
                    ['cfg-msg', ''],
                    ['', '上限管理のため TikTok ID と利用回数のみ記録します（コメント本文は保存しません）'],
                    ['', '固有クライアントID：'],
                    ['demo-result', ''],
                    ['', 'まだアラートはありません'],
                    ['', 'Ostrel全員に共有されます（本名など個人情報は入力しないでください）'],
                    ['txt-search-count', '0件'],
                    ['', 'このPC内にのみ保存され、サーバーや他のメンバーには一切送信されません（本名・地元など）'],
                ],
                advanced: [false, '詳細設定'],
                empty: [
                    ['txt-client-id', '', 0],
                    ['dup-preview', '', 0],
                    ['add-word-msg', '', 0],
                    ['shared-word-list', 'word-list', 0],
                    ['personal-word-list', 'word-list', 0],
                ],
                history: ['history-list', '<div class="hint">まだアラートはありません</div>'],
                inlineLooks: ['10px', '6px', 'margin-top: 0px; margin-bottom: 10px;'],
            });
        } finally {
            await close();
        }
    });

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

    it('gives each class its look', async () => {
        const { page, close } = await openConsole(rig, { bridge: false, settings: null });
        try {
            const FONT = '-apple-system, BlinkMacSystemFont, "Segoe UI", "Yu Gothic UI", Meiryo, sans-serif';
            const MUTED = 'rgb(110, 110, 115)';
            const SOFT_RULE = '1px solid rgb(232, 232, 237)';
            const looks = [
                [
                    'body',
                    {
                        marginTop: '0px',
                        fontFamily: FONT,
                        fontSize: '14px',
                        lineHeight: '21.7px',
                        webkitFontSmoothing: 'antialiased',
                        backgroundColor: 'rgb(255, 255, 255)',
                        color: 'rgb(29, 29, 31)',
                    },
                ],
                [
                    '.app-shell',
                    {
                        maxWidth: '660px',
                        paddingTop: '20px',
                        paddingRight: '20px',
                        paddingBottom: '32px',
                        boxSizing: 'border-box',
                    },
                ],
                [
                    '.header',
                    {
                        display: 'flex',
                        justifyContent: 'space-between',
                        alignItems: 'center',
                        columnGap: '12px',
                        marginBottom: '16px',
                    },
                ],
                [
                    '.header h1',
                    {
                        fontSize: '22px',
                        fontWeight: '600',
                        letterSpacing: '-0.55px',
                        marginTop: '0px',
                        marginBottom: '0px',
                    },
                ],
                ['.header .sub', { fontSize: '12px', color: MUTED }],
                ['.status-bar', { display: 'grid', columnGap: '10px', marginBottom: '18px' }],
                [
                    '.status-pill',
                    {
                        backgroundColor: 'rgb(245, 245, 247)',
                        borderTopLeftRadius: '12px',
                        paddingTop: '10px',
                        paddingLeft: '12px',
                    },
                ],
                ['.status-pill .label', { fontSize: '11px', color: MUTED }],
                [
                    '.status-pill .value',
                    { display: 'flex', fontSize: '13px', fontWeight: '600', marginTop: '2px', columnGap: '6px' },
                ],
                [
                    '.tabs',
                    {
                        display: 'flex',
                        columnGap: '6px',
                        marginBottom: '18px',
                        paddingBottom: '10px',
                        borderBottom: SOFT_RULE,
                    },
                ],
                [
                    '.tab-btn:not(.active)',
                    {
                        borderTopStyle: 'none',
                        backgroundColor: 'rgba(0, 0, 0, 0)',
                        color: MUTED,
                        fontSize: '13px',
                        fontWeight: '500',
                        paddingTop: '7px',
                        paddingLeft: '14px',
                        borderTopLeftRadius: '980px',
                        cursor: 'pointer',
                    },
                ],
                ['.tab-btn.active', { backgroundColor: 'rgb(29, 29, 31)', color: 'rgb(255, 255, 255)' }],
                [
                    '.card',
                    {
                        backgroundColor: 'rgb(245, 245, 247)',
                        borderTopLeftRadius: '16px',
                        paddingTop: '18px',
                        marginBottom: '14px',
                    },
                ],
                ['.card h2', { fontSize: '15px', fontWeight: '600', letterSpacing: '-0.225px', marginBottom: '12px' }],
                ['.field-row', { display: 'grid', columnGap: '10px', marginBottom: '8px' }],
                ['.field', { display: 'flex', flexDirection: 'column', rowGap: '4px', marginBottom: '8px' }],
                ['.field label', { fontSize: '12px', color: MUTED, fontWeight: '500' }],
                [
                    '#inp-passcode',
                    {
                        backgroundColor: 'rgb(255, 255, 255)',
                        borderTop: '1px solid rgb(210, 210, 215)',
                        borderTopLeftRadius: '10px',
                        paddingTop: '8px',
                        paddingLeft: '11px',
                        fontSize: '13px',
                        fontFamily: FONT,
                    },
                ],
                ['.btn-row', { display: 'flex', flexWrap: 'wrap', columnGap: '8px', alignItems: 'center' }],
                [
                    '#btn-save-config',
                    {
                        backgroundColor: 'rgb(0, 113, 227)',
                        color: 'rgb(255, 255, 255)',
                        borderTopStyle: 'none',
                        borderTopLeftRadius: '980px',
                        paddingTop: '8px',
                        paddingLeft: '18px',
                        fontSize: '13px',
                        fontWeight: '500',
                        cursor: 'pointer',
                    },
                ],
                [
                    '#btn-test-alert',
                    {
                        backgroundColor: 'rgb(255, 255, 255)',
                        color: 'rgb(0, 113, 227)',
                        borderTop: '1px solid rgb(210, 210, 215)',
                        borderTopLeftRadius: '980px',
                        paddingTop: '7px',
                        paddingLeft: '14px',
                        fontSize: '13px',
                        fontWeight: '500',
                        cursor: 'pointer',
                    },
                ],
                ['#txt-search-count', { fontSize: '12px', color: MUTED, marginTop: '6px' }],
                [
                    '.toggle-item',
                    {
                        display: 'flex',
                        columnGap: '12px',
                        paddingTop: '9px',
                        paddingBottom: '9px',
                        borderBottom: SOFT_RULE,
                        fontSize: '13px',
                        fontWeight: '500',
                    },
                ],
                ['.toggle-item:last-child', { borderBottomStyle: 'none' }],
                ['.toggle-item small', { display: 'block', fontSize: '11px', color: MUTED, fontWeight: '400' }],
                [
                    '#personal-word-list',
                    {
                        display: 'flex',
                        flexDirection: 'column',
                        maxHeight: '290px',
                        overflowY: 'auto',
                        marginTop: '10px',
                        backgroundColor: 'rgb(255, 255, 255)',
                        borderTopLeftRadius: '12px',
                        paddingTop: '0px',
                        paddingLeft: '12px',
                    },
                ],
                [
                    '#history-list',
                    { display: 'flex', flexDirection: 'column', rowGap: '6px', maxHeight: '170px', overflowY: 'auto' },
                ],
                ['.advanced', { marginTop: '10px', fontSize: '12px', color: MUTED }],
                ['.advanced summary', { cursor: 'pointer', marginBottom: '8px' }],
                // Markup that the script builds later.
                [
                    '.word-item',
                    {
                        display: 'flex',
                        justifyContent: 'space-between',
                        columnGap: '10px',
                        paddingTop: '10px',
                        paddingBottom: '10px',
                        borderBottom: SOFT_RULE,
                    },
                ],
                ['.word-item:last-child', { borderBottomStyle: 'none' }],
                ['.word-main', { minWidth: '0px' }],
                [
                    '.word-title',
                    { display: 'flex', flexWrap: 'wrap', columnGap: '6px', fontSize: '13px', fontWeight: '600' },
                ],
                ['.word-meta', { fontSize: '11px', color: MUTED }],
                [
                    '.badge',
                    {
                        fontSize: '10px',
                        fontWeight: '500',
                        paddingTop: '2px',
                        paddingLeft: '7px',
                        borderTopLeftRadius: '980px',
                        backgroundColor: 'rgb(245, 245, 247)',
                        color: MUTED,
                    },
                ],
                [
                    '.danger-sm',
                    {
                        backgroundColor: 'rgba(0, 0, 0, 0)',
                        color: 'rgb(215, 0, 21)',
                        borderTop: '1px solid rgb(245, 194, 199)',
                        borderTopLeftRadius: '980px',
                        paddingTop: '3px',
                        paddingLeft: '10px',
                        fontSize: '12px',
                        cursor: 'pointer',
                    },
                ],
                [
                    '.history-item',
                    {
                        backgroundColor: 'rgb(255, 242, 243)',
                        color: 'rgb(215, 0, 21)',
                        borderTopLeftRadius: '10px',
                        paddingTop: '8px',
                        paddingLeft: '11px',
                        fontSize: '12px',
                    },
                ],
                [
                    '.notice-box.info',
                    {
                        paddingTop: '8px',
                        paddingLeft: '12px',
                        borderTopLeftRadius: '10px',
                        fontSize: '12px',
                        marginTop: '8px',
                        backgroundColor: 'rgb(238, 245, 255)',
                        color: 'rgb(0, 78, 162)',
                    },
                ],
                ['.notice-box.warn', { backgroundColor: 'rgb(255, 249, 235)', color: 'rgb(138, 83, 0)' }],
                ['#dup-preview .notice-box.err', { backgroundColor: 'rgb(255, 242, 243)', color: 'rgb(215, 0, 21)' }],
                ['.notice-box.ok', { backgroundColor: 'rgb(241, 251, 244)', color: 'rgb(26, 127, 55)' }],
            ];
            const got = await page.evaluate((table) => {
                // Every panel shown, so that hidden ones report their own look.
                for (const panel of document.querySelectorAll('.tab-panel')) panel.style.display = 'block';
                const item =
                    '<div class="word-item"><div class="word-main"><div class="word-title"><span>w</span><span class="badge">b</span></div>' +
                    '<div class="word-meta">m</div></div><button class="danger-sm">x</button></div>';
                document.getElementById('personal-word-list').innerHTML = item + item;
                document.getElementById('history-list').innerHTML = '<div class="history-item">h</div>';
                document.getElementById('dup-preview').innerHTML = ['info', 'warn', 'err', 'ok']
                    .map((level) => `<div class="notice-box ${level}">${level}</div>`)
                    .join('');
                return table.map(([selector, props]) => {
                    const style = getComputedStyle(document.querySelector(selector));
                    return [selector, Object.fromEntries(Object.keys(props).map((p) => [p, style[p]]))];
                });
            }, looks);
            assert.deepEqual(got, looks);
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
            const look = await page.$eval('#btn-add-word', (b) => [
                b.disabled,
                getComputedStyle(b).opacity,
                getComputedStyle(b).cursor,
            ]);
            assert.deepEqual(look, [true, '0.4', 'not-allowed']);
        } finally {
            await close();
        }
    });

    it('scrolls long histories and word lists inside their boxes', async () => {
        const words = Array.from({ length: 30 }, (_, i) => ({
            word: `ながいことば${i}`,
            category: 'other',
            note: `メモ${i}`,
        }));
        rig.svc.setWords(words);
        const { page, close } = await openConsole(rig);
        try {
            await waitForText(page, 'txt-words', '30件 同期済み');
            for (let i = 0; i < 8; i++) await page.click('#btn-test-alert');
            await until(page, () => document.querySelectorAll('.history-item').length === 8);
            const measure = (id) =>
                page.$eval(`#${id}`, (n) => [
                    n.clientHeight,
                    n.scrollHeight > n.clientHeight,
                    getComputedStyle(n).overflowY,
                ]);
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
