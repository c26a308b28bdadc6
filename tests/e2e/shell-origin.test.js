// What the program's own origin lets its pages reach: its own files, and no local file. The pages
// show untrusted chat text, so a page must not be able to read a `file:` URL in any way a page
// can load one: fetch, XMLHttpRequest, a script or an image.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSession, prerequisites } from './support/harness.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

// Each read resolves with what the page got of the file, or 'refused'.
const reads = (dir) => {
    const url = (name) => JSON.stringify(`file://${dir}/${name}`);
    const settle = (promise) =>
        `Promise.race([${promise}, new Promise((r) => setTimeout(() => r('no answer'), 4000))])`;
    return {
        fetch: settle(`fetch(${url('secret.txt')}).then((r) => r.text(), () => 'refused')`),
        xhr: settle(`new Promise((resolve) => {
            const request = new XMLHttpRequest();
            request.open('GET', ${url('secret.txt')});
            request.onload = () => resolve(request.responseText);
            request.onerror = () => resolve('refused');
            request.send();
        })`),
        script: settle(`new Promise((resolve) => {
            const script = document.createElement('script');
            script.src = ${url('secret.js')};
            script.onload = () => resolve(String(window.__secret));
            script.onerror = () => resolve('refused');
            document.head.append(script);
        })`),
        image: settle(`new Promise((resolve) => {
            const image = new Image();
            image.onload = () => resolve(image.naturalWidth + 'x' + image.naturalHeight);
            image.onerror = () => resolve('refused');
            image.src = ${url('secret.svg')};
        })`),
    };
};

describe('the own origin', { skip }, () => {
    let session;
    let dir;
    before(async () => {
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'solvenna-local-'));
        fs.writeFileSync(path.join(dir, 'secret.txt'), 'local secret');
        fs.writeFileSync(path.join(dir, 'secret.js'), "window.__secret = 'local secret';");
        fs.writeFileSync(
            path.join(dir, 'secret.svg'),
            '<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"><rect width="7" height="5"/></svg>',
        );
        session = await startSession();
    });
    after(async () => {
        await session?.stop();
        if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    for (const label of ['main', 'overlay']) {
        it(`gives the ${label} page no way to read a local file`, async () => {
            const got = {};
            for (const [how, expression] of Object.entries(reads(dir))) {
                got[how] = await session.app.evaluate(label, expression);
            }
            assert.deepEqual(got, { fetch: 'refused', xhr: 'refused', script: 'refused', image: 'refused' });
        });
    }

    it('still serves the pages their own modules', async () => {
        assert.equal(
            await session.app.evaluate('main', `import('./normalize.js').then((m) => typeof m.normalizeText)`),
            'function',
        );
    });
});
