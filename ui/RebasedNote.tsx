import './ui.css';

// In an editing dialog whose save was refused because another computer saved the same record
// first: the user's edits now sit over that newer version, to be looked over and saved again.
// Or the record was deleted there: saving again adds it back as it stands here.
export function RebasedNote({
  clashes,
  gone = false,
}: {
  clashes: readonly string[];
  gone?: boolean;
}) {
  return (
    <div className="ui-kept-bar ui-kept-bar--in-dialog" role="alert">
      <div>
        <p>
          {gone
            ? '另一台電腦已刪除這筆資料。要保留，請再按「儲存」把它加回去。'
            : '另一台電腦剛更新了這筆資料，你的修改已套用在新的版本上，請確認後再按「儲存」。'}
        </p>
        {clashes.length > 0 && (
          <p className="ui-kept-bar__clashes">兩邊都改過（目前是你的內容）：{clashes.join('、')}</p>
        )}
      </div>
    </div>
  );
}
