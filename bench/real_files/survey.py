#!/usr/bin/python3
"""Real FITS files against astropy: which nebulite opens, which it shows right, and how
far its sky readout lies from astropy's all_pix2world.

For each FITS file under the given folders:
  reference  astropy's first image HDU (primary, IMAGE extension or tile-compressed) with
             data; files without one, or that astropy cannot read, are counted apart;
  opens      `nebulite --info FILE` succeeds (FILE as a user names it: nebulite picks the
             first image HDU itself);
  shows      opens, the axes --info lists are astropy's, `--export` writes a bitmap of the
             image's size, `--list` succeeds, and `--readout` at the corners, the centre,
             a quarter point and a few random pixels gives astropy's value (BSCALE, BZERO,
             BLANK applied; NaN as blank) to the float precision the viewer keeps;
  sky        for a reference with celestial axes whose astropy WCS converts: the readout's
             position at the corners, the centre and the quarter point against
             all_pix2world in the image's own frame; the miss beyond half a printed digit
             is what counts, within 1 mas passes.

With --every-hdu each image HDU of a file is surveyed, the first by the plain name and the
others as FILE[N]. Images of several planes are checked on their last plane too (the last of axis 3).

Usage: survey.py [--nebulite PATH] [--jobs N] [--json OUT] [--verbose] [--every-hdu]
                 DIR [DIR ...]
"""

import argparse
import concurrent.futures
import gzip
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

GOAL_MAS = 1.0
TIMEOUT = 120

# Half a unit of the last printed digit, in mas of arc on the sky's axis.
HALF_DIGIT_MAS = {
    'hours': 0.5e-4 * 15 * 1000,   # "%7.4f" seconds of time
    'sexagesimal': 0.5e-3 * 1000,  # "%6.3f" seconds of arc
    'degrees': 0.5e-7 * 3.6e6,     # "%12.7f" degrees
}


def is_fits(path):
    try:
        with open(path, 'rb') as f:
            head = f.read(80)
        if head[:2] == b'\x1f\x8b':
            with gzip.open(path) as f:
                head = f.read(80)
        return head.startswith(b'SIMPLE  =')
    except (OSError, EOFError, gzip.BadGzipFile):
        return False


def find_files(dirs):
    found = []
    for top in dirs:
        for root, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path) and is_fits(path):
                    found.append(path)
    return sorted(found)


def package_of(path, dirs):
    for top in dirs:
        rel = os.path.relpath(path, top)
        if not rel.startswith('..'):
            first = rel.split(os.sep)[0]
            # A folder of unpacked packages (fetch.sh) or one package's own tree.
            if first in ('usr', 'etc', 'opt', 'var') or first == rel:
                return os.path.basename(os.path.abspath(top))
            return first
    return '?'


def run(args):
    """(status, stdout, stderr) of one nebulite run; status 'timeout' after TIMEOUT s,
    negative for a signal."""
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', NEBULITE_THREADS='2')
    try:
        p = subprocess.run(args, capture_output=True, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return 'timeout', '', ''
    return p.returncode, p.stdout.decode('latin-1'), p.stderr.decode('latin-1')


def failure_text(status, err):
    if status == 'timeout':
        return 'hang (no answer in %d s)' % TIMEOUT
    if isinstance(status, int) and status < 0:
        return 'crash (signal %d)' % -status
    lines = [l for l in err.splitlines() if l.strip()]
    return lines[0] if lines else 'status %s, no message' % status


# ---- astropy's side ----------------------------------------------------------------

def image_hdus(hdul):
    """(index, dims) of every image HDU with data, in file order."""
    found = []
    for i, hdu in enumerate(hdul):
        if isinstance(hdu, fits.GroupsHDU) or not hdu.is_image:
            continue
        h = hdu.header
        naxis = h.get('NAXIS', 0)
        if naxis < 1:
            continue
        dims = [h.get('NAXIS%d' % (k + 1), 0) for k in range(naxis)]
        if all(isinstance(n, int) and n > 0 for n in dims):
            found.append((i, dims))
    return found


def plane_count(dims):
    """The planes nebulite offers: those of the third axis (of the first cube, when there
    are more axes)."""
    return dims[2] if len(dims) > 2 else 1


def plane_lead(dims, plane):
    """numpy's leading indices of plane `plane` (from 1, counted through axes 3 to n with
    axis 3 fastest, as the planes follow each other in the file)."""
    k, lead = plane - 1, []
    for n in dims[2:]:
        lead.append(k % n)
        k //= n
    return tuple(reversed(lead))


def sample_pixels(dims, seed):
    """1-based (x, y): corners, centre, quarter point, then three random pixels."""
    nx = dims[0]
    ny = dims[1] if len(dims) > 1 else 1
    sky = [(1, 1), (nx, 1), (1, ny), (nx, ny), (nx // 2 + 1, ny // 2 + 1),
           (nx // 4 + 1, ny // 4 + 1)]
    rng = random.Random(seed)
    extra = [(rng.randint(1, nx), rng.randint(1, ny)) for _ in range(3)]
    seen, pixels = set(), []
    for p in sky + extra:
        if p not in seen:
            seen.add(p)
            pixels.append(p)
    return pixels, list(dict.fromkeys(sky))


def expected_values(hdul, index, dims, pixels, plane=1):
    """Physical values at the pixels of plane `plane`, NaN where blank."""
    hdu = hdul[index]
    h = hdu.header
    lead = plane_lead(dims, plane)

    def at(x, y):
        return (lead + (y - 1, x - 1)) if len(dims) > 1 else (x - 1,)

    compressed = isinstance(hdu, fits.CompImageHDU)
    data = hdu.data if compressed else None
    blank = h.get('BLANK') if h.get('BITPIX', 0) > 0 else None
    scaled = 'BSCALE' in h or 'BZERO' in h
    out = []
    for x, y in pixels:
        v = data[at(x, y)] if compressed else hdu.section[at(x, y)]
        v = np.asarray(v).item()
        if blank is not None and not scaled and v == blank:
            v = float('nan')
        out.append(float(v))
    return out


def celestial_wcs(hdul, index):
    """astropy's WCS of the reference when it has celestial axes, else None; raises
    when astropy cannot read the description."""
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        w = WCS(hdul[index].header, fobj=hdul)
    if not w.has_celestial:
        return None
    return w


def astropy_sky(w, pixels):
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        rows = []
        for x, y in pixels:
            pix = [float(x), float(y)] + [1.0] * (w.naxis - 2)
            rows.append(pix[:w.naxis])
        world = w.all_pix2world(np.array(rows), 1)
    return [(float(r[w.wcs.lng]), float(r[w.wcs.lat])) for r in world]


def wcs_features(h, w):
    ctype = [str(h.get('CTYPE%d' % (k + 1), '')) for k in range(h.get('NAXIS', 0))]
    parts = [c for c in ctype if c.strip()]
    extra = []
    if w is not None:
        if w.sip is not None:
            extra.append('SIP')
        if w.cpdis1 is not None or w.cpdis2 is not None:
            extra.append('CPDIS lookup')
        if w.det2im1 is not None or w.det2im2 is not None:
            extra.append('D2IM lookup')
        if any(k.startswith('PV') for k in h.keys()):
            extra.append('PV')
        if any(re.match(r'PC0*\d_0*\d', k) for k in h.keys()):
            extra.append('PC')
        if 'LONPOLE' in h:
            extra.append('LONPOLE')
    return ' '.join(parts + extra)


# ---- nebulite's side ---------------------------------------------------------------

def info_axes(text):
    dims = []
    for line in text.splitlines():
        m = re.match(r'^\s*(\d+) (.{8})\s*(\d+)', line)
        if m and int(m.group(1)) == len(dims) + 1:
            dims.append(int(m.group(3)))
    return dims


def bmp_size(path):
    with open(path, 'rb') as f:
        head = f.read(26)
    if len(head) < 26 or head[:2] != b'BM':
        return None
    width, height = struct.unpack('<ii', head[18:26])
    return width, abs(height)


def bmp_indices(path):
    """The colour indices of an 8-bit BMP, bottom row first."""
    with open(path, 'rb') as f:
        data = f.read()
    offset, = struct.unpack('<I', data[10:14])
    width, height = struct.unpack('<ii', data[18:26])
    bits, = struct.unpack('<H', data[28:30])
    if bits != 8:
        return None
    rows = np.frombuffer(data, np.uint8, abs(height) * width, offset).reshape(abs(height), width)
    return rows[::-1] if height < 0 else rows


def plane_values(hdul, index, dims, plane=1):
    """Plane `plane` as float64 rows (FITS row 1 first), NaN where blank; None when too
    big."""
    hdu = hdul[index]
    h = hdu.header
    if int(np.prod(dims[:2])) > 64 * 1024 * 1024:
        return None
    lead = plane_lead(dims, plane)
    if isinstance(hdu, fits.CompImageHDU):
        v = hdu.data[lead] if lead else hdu.data
    else:
        v = hdu.section[lead + (slice(None),) * min(2, len(dims))]
    v = np.array(v, dtype=np.float64).reshape(dims[1] if len(dims) > 1 else 1, dims[0])
    blank = h.get('BLANK') if h.get('BITPIX', 0) > 0 else None
    if blank is not None and not ('BSCALE' in h or 'BZERO' in h):
        v[v == blank] = np.nan
    v[~np.isfinite(v)] = np.nan
    if h.get('BITPIX') == -64:
        v = np.clip(v, -1e38, 1e38)
    return v


def picture_problem(bmp, hdul, index, dims, plane=1):
    """Checks the whole exported picture of a plane against astropy's data: blank pixels
    (colour index 0) exactly where astropy has NaN, and the linear mapping's indices a
    non-decreasing function of the (float) value. '' when both hold."""
    rows = bmp_indices(bmp)
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        values = plane_values(hdul, index, dims, plane)
    if rows is None or values is None:
        return ''
    ny, nx = values.shape
    picture = rows[:ny, :nx]
    blank = np.isnan(values)
    wrong = np.argwhere(blank != (picture == 0))
    if len(wrong):
        y, x = wrong[0]
        return '%d pixels blank in one and not the other, first (%d,%d)' % (len(wrong), x + 1,
                                                                            y + 1)
    v = values[~blank].astype(np.float32)
    c = picture[~blank]
    if not len(v):
        return ''
    order = np.argsort(v, kind='stable')
    v, c = v[order], c[order]
    starts = np.concatenate(([0], np.flatnonzero(v[1:] != v[:-1]) + 1))
    low = np.minimum.reduceat(c, starts)
    high = np.maximum.reduceat(c, starts)
    if np.any(low != high):
        k = int(np.flatnonzero(low != high)[0])
        return 'value %g shown as levels %d to %d' % (v[starts[k]], low[k], high[k])
    if np.any(high[:-1] > low[1:]):
        k = int(np.flatnonzero(high[:-1] > low[1:])[0])
        return 'value %g at level %d above value %g at level %d' % (
            v[starts[k]], high[k], v[starts[k + 1]], low[k + 1])
    return ''


def parse_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def parse_world(line):
    """(kind, degrees) of one world line of the readout: kind 'hours', 'sexagesimal',
    'degrees' or None (plain or undefined value)."""
    label, rest = line[:4].strip(), line[4:]
    fields = rest.split()
    if len(fields) == 3:
        try:
            a, b, c = float(fields[0]), float(fields[1]), float(fields[2])
        except ValueError:
            return None, None
        sign = -1.0 if fields[0].startswith('-') else 1.0
        value = abs(a) + b / 60 + c / 3600
        if label in ('RA', 'LL'):
            return 'hours', value * 15
        return 'sexagesimal', sign * value
    if len(fields) == 1:
        v = parse_number(fields[0])
        return ('degrees', v) if v is not None else (None, None)
    return None, None


def readout(neb, path, x, y, plane=1):
    """{'value': float, NaN when blanked, None when invalid; 'world': [lines];
    'nocoords': bool} or {'error': text}."""
    status, out, err = run([neb, '--readout', str(x), str(y), path, '--plane', str(plane)])
    if status != 0:
        return {'error': failure_text(status, err)}
    lines = out.splitlines()
    r = {'world': [], 'nocoords': False, 'value': None}
    for i, line in enumerate(lines):
        if line.startswith('value='):
            r['value'] = float(line[6:])
        elif line == 'pixel blanked':
            r['value'] = float('nan')
        elif line.startswith('Equinox'):
            for w in lines[i + 1:i + 4]:
                if w.startswith('(') or w in ('fitted', 'fit failed!'):
                    break
                if w == 'no coordinates':
                    r['nocoords'] = True
                    break
                r['world'].append(w)
            break
    return r


def value_matches(got, want, bitpix):
    if math.isnan(want) or math.isinf(want):
        return got is not None and math.isnan(got)
    if got is None or math.isnan(got):
        return False
    # Doubles beyond a float's range are kept as +-1e38.
    f = float(np.float32(min(max(want, -1e38), 1e38) if bitpix == -64 else want))
    # The viewer keeps float pixels and prints "%f".
    return abs(got - f) <= 5e-7 + abs(f) * 2.5e-7


def sky_miss(neb_lines, lng, lat, want):
    """(excess over the printed digits in mas, plain separation in mas) or a reason."""
    if lng >= 3 or lat >= 3:
        return 'celestial axes beyond the three the readout shows'
    if len(neb_lines) <= max(lng, lat):
        return 'readout shows %d world lines' % len(neb_lines)
    kl, lon = parse_world(neb_lines[lng])
    kb, latv = parse_world(neb_lines[lat])
    if kl is None or kb is None:
        return 'not a sky position: %r / %r' % (neb_lines[lng], neb_lines[lat])
    wl, wb = want
    cosb = math.cos(math.radians(wb))
    dlon = ((lon - wl + 180) % 360 - 180) * 3.6e6 * cosb
    dlat = (latv - wb) * 3.6e6
    allow_lon = HALF_DIGIT_MAS[kl] * cosb
    allow_lat = HALF_DIGIT_MAS[kb]
    excess = math.hypot(max(0.0, abs(dlon) - allow_lon), max(0.0, abs(dlat) - allow_lat))
    # Great-circle separation, for the report (haversine: exact for small angles).
    l1, b1, l2, b2 = map(math.radians, (lon, latv, wl, wb))
    h = math.sin((b1 - b2) / 2) ** 2 + math.cos(b1) * math.cos(b2) * math.sin((l1 - l2) / 2) ** 2
    sep = math.degrees(2 * math.asin(min(1.0, math.sqrt(h)))) * 3.6e6
    return excess, sep


# ---- one file ----------------------------------------------------------------------

def survey_file(neb, path, package, every_hdu=False):
    """The records of one file: one per image HDU surveyed (the first, or with every_hdu
    each of them), else one saying why there is none."""
    r = {'path': path, 'package': package}
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            hdul = fits.open(path, memmap=False)
            found = image_hdus(hdul)
    except Exception as e:  # astropy's refusal, whatever its type
        r['class'] = 'astropy refuses'
        r['reason'] = ('%s: %s' % (type(e).__name__, e))[:160]
        return [r]
    if not found:
        r['class'] = 'no image'
        hdul.close()
        return [r]
    records = []
    try:
        for k, (index, dims) in enumerate(found if every_hdu else found[:1]):
            # The first image by the plain name (nebulite picks it itself), others by number.
            one = dict(r, name=path if k == 0 else '%s[%d]' % (path, index))
            one.update({'class': 'image', 'hdu': index, 'dims': dims,
                        'kind': type(hdul[index]).__name__,
                        'bitpix': hdul[index].header.get('BITPIX')})
            records.append(survey_image(neb, one['name'], hdul, index, dims, one))
    finally:
        hdul.close()
    return records


def plane_problems(neb, name, hdul, index, dims, plane, pixels, want, readouts):
    """What is wrong in the export and the readouts of one plane, [] when nothing."""
    problems = []
    with tempfile.TemporaryDirectory(prefix='nebulite-survey-') as tmp:
        bmp = os.path.join(tmp, 'picture.bmp')
        status, _, err = run([neb, '--export', bmp, name, '--plane', str(plane)])
        # The bitmap's width is a multiple of 4 and its height even, as the viewer makes it.
        size = (-(-dims[0] // 4) * 4, -(-(dims[1] if len(dims) > 1 else 1) // 2) * 2)
        if status != 0:
            problems.append('export: ' + failure_text(status, err))
        elif bmp_size(bmp) != size:
            problems.append('export: bitmap %s, image %s' % (bmp_size(bmp), size))
        else:
            problem = picture_problem(bmp, hdul, index, dims, plane)
            if problem:
                problems.append('picture: ' + problem)
    for (x, y), v in zip(pixels, want):
        ro = readout(neb, name, x, y, plane)
        readouts[(x, y)] = ro
        if 'error' in ro:
            problems.append('readout (%d,%d): %s' % (x, y, ro['error']))
            break
        if not value_matches(ro['value'], v, hdul[index].header.get('BITPIX')):
            problems.append('value at (%d,%d) %s, astropy %r' % (x, y, ro['value'], v))
            break
    if plane > 1:
        problems = ['plane %d: %s' % (plane, p) for p in problems]
    return problems


def survey_image(neb, name, hdul, index, dims, r):
    pixels, sky_pixels = sample_pixels(dims, r['path'])
    last = plane_count(dims)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            want = expected_values(hdul, index, dims, pixels)
            want_last = expected_values(hdul, index, dims, pixels, last) if last > 1 else []
    except Exception as e:
        r['class'] = 'astropy refuses'
        r['reason'] = ('data: %s: %s' % (type(e).__name__, e))[:160]
        return r
    w, wcs_error = None, None
    try:
        w = celestial_wcs(hdul, index)
    except Exception as e:
        wcs_error = ('%s: %s' % (type(e).__name__, e))[:120]
    r['celestial'] = w is not None
    r['wcs'] = wcs_features(hdul[index].header, w)
    if wcs_error:
        r['wcs_error'] = wcs_error

    status, out, err = run([neb, '--info', name])
    r['opens'] = status == 0
    if status != 0:
        r['reason'] = failure_text(status, err)
        return r
    using = [l for l in out.splitlines() if l.startswith('Using ')]
    r['using'] = using[0] if using else ''
    problems = []
    got_dims = info_axes(out)
    if got_dims != dims:
        problems.append('axes %s, astropy %s' % (got_dims, dims))
    readouts = {}
    problems += plane_problems(neb, name, hdul, index, dims, 1, pixels, want, readouts)
    if last > 1:  # the last plane too: the planes' offsets in the file
        problems += plane_problems(neb, name, hdul, index, dims, last, pixels, want_last, {})
    status, _, err = run([neb, '--list', name])
    if status != 0:
        problems.append('list: ' + failure_text(status, err))
    r['shows'] = not problems
    if problems:
        r['reason'] = problems[0]

    if w is not None:
        survey_sky(neb, name, w, sky_pixels, readouts, r)
    return r


def survey_sky(neb, path, w, pixels, readouts, r):
    try:
        want = astropy_sky(w, pixels)
    except Exception as e:
        r['celestial'] = False
        r['wcs_error'] = ('all_pix2world: %s: %s' % (type(e).__name__, e))[:120]
        return
    worst, worst_sep, reason = 0.0, 0.0, None
    for p, sky in zip(pixels, want):
        if not all(map(math.isfinite, sky)):
            continue  # a pixel off the sky for astropy too
        ro = readouts.get(p) or readout(neb, path, *p)
        if 'error' in ro:
            reason = 'readout: ' + ro['error']
            break
        if ro['nocoords']:
            reason = 'no coordinates'
            break
        miss = sky_miss(ro['world'], w.wcs.lng, w.wcs.lat, sky)
        if isinstance(miss, str):
            reason = miss
            break
        if miss[0] > worst or (miss[0] == worst and miss[1] >= worst_sep):
            worst, worst_sep = miss
            r['sky_worst_at'] = list(p)
    r['sky_ok'] = reason is None and worst <= GOAL_MAS
    if reason:
        r['sky_reason'] = reason
    else:
        r['sky_mas'] = worst
        r['sky_sep_mas'] = worst_sep


# ---- the report --------------------------------------------------------------------

def summary(results):
    images = [r for r in results if r['class'] == 'image']
    rows = {}
    for r in images:
        s = rows.setdefault(r['package'], [0, 0, 0, 0, 0])
        s[0] += 1
        s[1] += bool(r.get('opens'))
        s[2] += bool(r.get('shows'))
        s[3] += bool(r.get('celestial'))
        s[4] += bool(r.get('sky_ok'))
    print('%-32s %6s %6s %6s %9s %9s' % ('package', 'images', 'open', 'right', 'celestial',
                                         'within 1 mas'))
    total = [0] * 5
    for name in sorted(rows):
        s = rows[name]
        total = [a + b for a, b in zip(total, s)]
        print('%-32s %6d %6d %6d %9d %9d' % ((name,) + tuple(s)))
    print('%-32s %6d %6d %6d %9d %9d' % (('all %d packages' % len(rows),) + tuple(total)))
    others = {}
    for r in results:
        if r['class'] != 'image':
            others[r['class']] = others.get(r['class'], 0) + 1
    print('FITS files: %d; without an image HDU: %d; astropy refuses: %d' %
          (len({r['path'] for r in results}), others.get('no image', 0),
           others.get('astropy refuses', 0)))
    print('Images: %d in an extension, %d tile-compressed, %d of BITPIX 64, %d of one axis, '
          '%d with an axis of length 1' % (
              sum(r['hdu'] > 0 for r in images), sum(r['kind'] == 'CompImageHDU' for r in images),
              sum(r['bitpix'] == 64 for r in images), sum(len(r['dims']) == 1 for r in images),
              sum(len(r['dims']) > 1 and 1 in r['dims'] for r in images)))
    return images


def failures(images, verbose):
    print('\nNot opened:')
    for r in images:
        if not r.get('opens'):
            print('  %s: %s' % (r['name'], r.get('reason')))
    print('\nOpened, not shown right:')
    for r in images:
        if r.get('opens') and not r.get('shows'):
            print('  %s: %s' % (r['name'], r.get('reason')))
    print('\nCelestial, not within %g mas (worst first):' % GOAL_MAS)
    sky = [r for r in images if r.get('celestial') and not r.get('sky_ok')]
    sky.sort(key=lambda r: -r.get('sky_mas', float('inf')) if 'sky_mas' in r else -1e300)
    for r in sky:
        what = r.get('sky_reason') or '%.3f mas beyond the digits (separation %.3f mas at %s)' % (
            r['sky_mas'], r['sky_sep_mas'], tuple(r.get('sky_worst_at', ())))
        print('  %s [%s; %s]: %s' % (r['name'], r['wcs'], r.get('using', ''), what))
    if verbose:
        print('\nCelestial within %g mas:' % GOAL_MAS)
        for r in images:
            if r.get('sky_ok'):
                print('  %s [%s]: %.4f mas' % (r['name'], r['wcs'], r['sky_mas']))
    worst = [r for r in images if r.get('sky_ok')]
    if worst:
        top = max(worst, key=lambda r: r['sky_mas'])
        print('\nLargest miss among those within %g mas: %.4f mas beyond the digits, %s [%s]'
              % (GOAL_MAS, top['sky_mas'], top['name'], top['wcs']))
    skipped = [r for r in images if 'wcs_error' in r]
    if skipped:
        print('\nImages whose world coordinates astropy cannot convert (not counted): %d'
              % len(skipped))
        for r in skipped:
            print('  %s: %s' % (r['name'], r['wcs_error']))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('dirs', nargs='+')
    ap.add_argument('--nebulite', default='build/nebulite')
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--json', help='write every file\'s record here')
    ap.add_argument('--verbose', action='store_true')
    ap.add_argument('--every-hdu', action='store_true',
                    help='every image HDU of a file (FILE[N]), not only its first')
    a = ap.parse_args()
    neb = os.path.abspath(a.nebulite)
    files = find_files(a.dirs)
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        per_file = pool.map(lambda p: survey_file(neb, p, package_of(p, a.dirs), a.every_hdu),
                            files)
        results = [r for records in per_file for r in records]
    images = summary(results)
    failures(images, a.verbose)
    if a.json:
        with open(a.json, 'w') as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == '__main__':
    sys.exit(main())
