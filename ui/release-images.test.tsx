import { render, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, test } from 'vitest';
import { releaseImagesOnLeave } from './release-images';

function Grid({ shown }: { shown: boolean }) {
  return shown ? (
    <ul ref={releaseImagesOnLeave}>
      <li>
        <img src="app://localhost/a.jpg" alt="a" />
      </li>
    </ul>
  ) : null;
}

describe('releaseImagesOnLeave', () => {
  test('lets go of the addresses of images that left the page, and only then', async () => {
    const { container, rerender } = render(
      <StrictMode>
        <Grid shown />
      </StrictMode>,
    );
    const image = container.querySelector('img') as HTMLImageElement;
    // Development mode detaches and attaches again at once: the image stays as it was.
    await new Promise((resolve) => setTimeout(resolve));
    expect(image).toHaveAttribute('src', 'app://localhost/a.jpg');

    rerender(
      <StrictMode>
        <Grid shown={false} />
      </StrictMode>,
    );
    await waitFor(() => expect(image).not.toHaveAttribute('src'));
  });
});
